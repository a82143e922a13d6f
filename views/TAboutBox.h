#pragma once

#include "ui/Window.h"

class QFrame;
class QLabel;
class QPushButton;

// The about window: product, version, credits and purpose.
//
// The labels stand where the window was laid out for; a caption that the
// font makes wider than its room pushes the column of texts right of it
// just as far as it must, so that a blank stays between caption and text,
// and a purpose that wraps to a fifth line raises its row just enough to
// stay inside the panel.
class TAboutBox : public ui::Dialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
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
    void changeEvent(QEvent* event) override;

private:
    // Sizes the labels to their texts in the window's font and places them.
    void placeLabels();
};
