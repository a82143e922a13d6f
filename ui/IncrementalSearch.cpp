#include "ui/IncrementalSearch.h"

#include "ui/BusyCursor.h"
#include "ui/KeyboardLayout.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>

namespace ui
{

namespace
{

QString upperCased(const QString& text)
{
    return QLocale::system().toUpper(text);
}

QString upperCased(const QLocale& locale, QStringView text)
{
    return locale.toUpper(text.toString());
}

// A key that types something: letters (of any layout), digits, punctuation,
// the keypad's digits and operators, the space bar. Qt gives such keys their
// character code; Backspace, Delete, cursor, function, Enter, Escape and
// modifier keys have codes from Qt::Key_Escape on.
bool isTypingKey(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_Space && key < Qt::Key_Escape)
        return true;
    if (key == 0 || key == Qt::Key_unknown) {
        const QString text = event->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }
    return false;
}

// Focus moves to and from menus and popups do not take the focus from the box.
bool isMenuFocusMove(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}

} // namespace

IncrementalSearch::IncrementalSearch(QWidget* parent) : QLineEdit(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (text() != m_lastSearch)
            search();
    });
    // A layout switch while the box has the focus is seen as it happens,
    // also when no key is pressed with it (the desktop's layout indicator).
    connect(&KeyboardLayout::instance(), &KeyboardLayout::groupChanged, this, [this](int group) {
        if (hasFocus())
            m_standIn.layoutIs(group);
    });
}

void IncrementalSearch::setValues(const QStringList& values)
{
    setValues(store::DistinctValues::of(values));
}

void IncrementalSearch::setValues(store::DistinctValues values)
{
    m_values = std::move(values);
    m_upper.clear();
    m_upperStart.assign(1, 0);
    m_upperStart.reserve(size_t(m_values.size()) + 1);
    const QLocale locale = QLocale::system();
    for (int i = 0; i < m_values.size(); ++i) {
        m_upper += upperCased(locale, m_values.value(i));
        m_upperStart.push_back(m_upper.size());
    }
    m_upper.squeeze();
    m_currentRow = -1;
    if (m_values.rowCount() > 0)
        makeCurrent(0);
}

const store::DistinctValues& IncrementalSearch::values() const
{
    return m_values;
}

int IncrementalSearch::rowCount() const
{
    return m_values.rowCount();
}

int IncrementalSearch::currentRow() const
{
    return m_currentRow;
}

void IncrementalSearch::setCurrentRow(int row)
{
    if (row >= -1 && row < m_values.rowCount())
        m_currentRow = row;
}

QString IncrementalSearch::lastSearchText() const
{
    return m_lastSearch;
}

void IncrementalSearch::setSearchDelay(int ms)
{
    m_timer.setInterval(ms);
}

int IncrementalSearch::searchDelay() const
{
    return m_timer.interval();
}

void IncrementalSearch::setCyrillicInput(bool on)
{
    m_cyrillicInput = on;
}

bool IncrementalSearch::cyrillicInput() const
{
    return m_cyrillicInput;
}

void IncrementalSearch::makeCurrent(int row)
{
    m_currentRow = row;
    emit currentRowChanged(row);
}

void IncrementalSearch::search()
{
    m_timer.stop();
    const QString typed = text();
    if (typed.isEmpty()) {
        if (m_values.rowCount() > 0)
            makeCurrent(0);
        m_lastSearch = typed;
        return;
    }

    int found = -1;
    {
        ui::BusyCursor busy;
        const QString wanted = upperCased(typed);
        const QStringView upper(m_upper);
        for (size_t i = 0; i + 1 < m_upperStart.size(); ++i) {
            if (upper.mid(m_upperStart[i], m_upperStart[i + 1] - m_upperStart[i]).startsWith(wanted)) {
                found = int(i);
                break;
            }
        }
    }
    if (found >= 0) {
        const QString value = m_values.value(found).toString();
        // Upper-casing may change lengths (e.g. "ß"); the caret never passes the end.
        const int caret = qMin(typed.size(), value.size());
        setText(value);
        // Selected from the end back to the typed part: the caret stands after it.
        setSelection(value.size(), caret - value.size());
        makeCurrent(m_values.firstRow(found));
    }
    m_lastSearch = text();
}

void IncrementalSearch::keyPressEvent(QKeyEvent* event)
{
    if (m_cyrillicInput) {
        // Every key, modifiers and layout switches too, tells the stand-in
        // which layout the user has.
        const QString typed = m_standIn.type(typedKey(*event, QGuiApplication::platformName()));
        if (typed != event->text()) {
            // The key as the Russian layout would report it: its character as
            // text, the upper-case letter as key code (the way Qt codes letter keys).
            QKeyEvent substitute(event->type(), typed.toUpper().at(0).unicode(), event->modifiers(),
                                 event->nativeScanCode(), event->nativeVirtualKey(), event->nativeModifiers(),
                                 typed, event->isAutoRepeat(), event->count(), event->device());
            QLineEdit::keyPressEvent(&substitute);
            event->setAccepted(substitute.isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void IncrementalSearch::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    if (isTypingKey(event) && text() != m_lastSearch)
        m_timer.start();
}

void IncrementalSearch::inputMethodEvent(QInputMethodEvent* event)
{
    // An input method that commits every key as text: one plain character
    // committed is a key typed.
    if (m_cyrillicInput && event->preeditString().isEmpty() && event->replacementLength() == 0) {
        const QString typed = m_standIn.commit(event->commitString());
        if (typed != event->commitString()) {
            QInputMethodEvent substitute(QString(), event->attributes());
            substitute.setCommitString(typed);
            QLineEdit::inputMethodEvent(&substitute);
            event->setAccepted(substitute.isAccepted());
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void IncrementalSearch::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (isMenuFocusMove(reason))
        return;
    // Back from another window or a message box the box keeps the layout
    // the user had; gaining the focus otherwise, it stands in again.
    const int layout = KeyboardLayout::instance().group();
    if (reason != Qt::ActiveWindowFocusReason)
        m_standIn.reset(layout);
    else
        m_standIn.resume(layout);
    if (reason != Qt::MouseFocusReason)
        selectAll();
    emit entered(reason);
}

void IncrementalSearch::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    const bool leaving = !isMenuFocusMove(reason) && reason != Qt::ActiveWindowFocusReason;
    if (leaving && m_timer.isActive()) {
        m_timer.stop();
        if (text() != m_lastSearch)
            search();
    }
    QLineEdit::focusOutEvent(event);
    if (leaving)
        emit left();
}

} // namespace ui
