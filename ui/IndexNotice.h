#pragma once

#include "ui/Window.h"

#include <QDialog>

class QCloseEvent;
class QLabel;
class QProgressBar;

namespace ui
{

// The window shown while the database is made ready after an update (the
// interaction table's index is built, which at millions of rows takes
// minutes): what is going on, that it happens once, and a bar that moves
// while the program works. It has no buttons. Closing it from its title bar
// asks to end the program (closeRequested()): a window that refused to close
// would look hung, and an interrupted preparation is only begun again at the
// next start. Escape does nothing: a stray key must not undo the work.
class IndexNotice : public Window<QDialog>
{
    Q_OBJECT
public:
    explicit IndexNotice(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

signals:
    void closeRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace ui
