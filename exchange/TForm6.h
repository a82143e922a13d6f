#pragma once

#include <QDialog>

// The feedback window.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
