#pragma once

#include <QIcon>
#include <QPixmap>

namespace ui
{

// The program's own application icon (two crossing capsules under a red
// warning sign), drawn for 16, 32, 48, 64, 128 and 256 pixels. For the
// windows' caption bars and task bar: QApplication::setWindowIcon or
// QWidget::setWindowIcon.
QIcon selvarinAppIcon();

// The icon as one picture of size x size pixels, e.g. 32 for the about
// window's ProgramIcon. Sizes that are not drawn are scaled from the next
// larger drawing.
QPixmap selvarinAppPixmap(int size);

} // namespace ui
