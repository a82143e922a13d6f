#pragma once

#include <QDialog>

// The synchronisation progress window.
class TForm7 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);

    // The synchronisation with the project's server (N9Click of the main window).
    void synchronise();

protected:
    void showEvent(QShowEvent* event) override;
};
