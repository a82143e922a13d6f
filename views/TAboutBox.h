#pragma once

#include "ui/Window.h"

class QLabel;
class QPushButton;

// The about window: product, version, credits and purpose.
class TAboutBox : public ui::Dialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};
