#pragma once

#include <QDialog>

// The interaction table browser.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // Shows the browser modally (N2Click of the main window).
    void showBrowser();

protected:
    void showEvent(QShowEvent* event) override;
};
