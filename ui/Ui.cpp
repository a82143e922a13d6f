#include "ui/Ui.h"

#include "store/Failure.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace ui
{

namespace
{

class QtMessages : public MessageSink
{
public:
    bool message(MsgKind kind, const QString& text, MsgButtons buttons) override
    {
        QMessageBox box;
        box.setWindowTitle(kindCaption(kind));
        box.setText(text);
        switch (kind) {
        case MsgKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            break;
        }
        if (buttons == MsgButtons::Ok) {
            box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            box.exec();
            return false;
        }
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    void errorBox(const QString& caption, const QString& text) override
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setIcon(QMessageBox::Critical);
        box.setText(text);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    }
};

MessageSink*& currentSink()
{
    static MessageSink* sink = nullptr;
    return sink;
}

QString& titleStore()
{
    static QString title;
    return title;
}

} // namespace

MessageSink& messages()
{
    static QtMessages real;
    return currentSink() ? *currentSink() : real;
}

void setMessageSink(MessageSink* sink)
{
    currentSink() = sink;
}

bool messageDlg(const QString& text, MsgKind kind, MsgButtons buttons)
{
    return messages().message(kind, text, buttons);
}

QString kindCaption(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Warning");
    case MsgKind::Error:
        return QStringLiteral("Error");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return QString();
}

QString errorBoxText(const QString& message)
{
    // Compared as the 8-bit code the user's code page gives: any Cyrillic
    // letter lies above ".", as do all letters and digits.
    if (!message.isEmpty() && message.back().unicode() <= '.')
        return message;
    return message + QLatin1Char('.');
}

QString applicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle()
{
    if (titleStore().isEmpty())
        titleStore() = applicationTitle(QCoreApplication::applicationFilePath());
    return titleStore();
}

void setApplicationTitle(const QString& title)
{
    titleStore() = title;
}

void showErrorText(const QString& message)
{
    messages().errorBox(applicationTitle(), errorBoxText(message));
}

void showException(const std::exception& e)
{
    showErrorText(QString::fromUtf8(e.what()));
}

bool guarded(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const store::Failure& e) {
        showErrorText(e.message());
    } catch (const std::exception& e) {
        showException(e);
    }
    return false;
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

void placeWindow(QWidget* window)
{
    if (window->property("selvarin-placed").toBool())
        return;
    window->setProperty("selvarin-placed", true);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.size().isEmpty())
        frame.setSize(window->size());
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

QFont dialogFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace ui
