#pragma once

#include <QDialog>

// The change history window, also used for the news notice at start-up.
class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // The news check, run as the main window is shown.
    void newsCheck();
    // The whole change history (N5Click of the main window).
    void showHistory();

protected:
    void showEvent(QShowEvent* event) override;
};
