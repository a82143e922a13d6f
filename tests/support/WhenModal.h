#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal window as soon as it is up, then makes sure it is
// closed: a check in the action that fails returns from it early, and the
// window is closed all the same, so the modal loop waiting for it always
// ends. No modal window within the time fails the test (and closes whatever
// modal window is up instead). Create it right before the call that shows
// the window modally:
//
//     WhenModal closing([&](QWidget* window) { QVERIFY(...); button->click(); });
//     form->exec();
//     QVERIFY(closing.acted());
class WhenModal : public QObject
{
public:
    // expected: the window to wait for; any modal window when null.
    explicit WhenModal(std::function<void(QWidget*)> action, QWidget* expected = nullptr,
                       int timeoutMs = 10000)
        : m_action(std::move(action)), m_expected(expected), m_deadline(timeoutMs)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &WhenModal::poll);
        m_timer.start();
    }
    ~WhenModal() override
    {
        // The test step ends: nothing it opened stays open.
        m_timer.stop();
        closeModal(false);
    }

    bool acted() const { return m_acted; }

    // Ends a modal window the way its loop ends, whatever buttons it has.
    static void close(QWidget* window)
    {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (!m_expected || modal == m_expected)) {
            m_timer.stop();
            QPointer<QWidget> window(modal);
            m_acted = true;
            m_action(modal);
            if (window && window->isVisible())
                close(window);
            return;
        }
        if (m_deadline.hasExpired()) {
            m_timer.stop();
            closeModal(true);
            QTest::qFail("the modal window did not come up", __FILE__, __LINE__);
        }
    }

    void closeModal(bool any)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (any || !m_expected || modal == m_expected))
            close(modal);
    }

    std::function<void(QWidget*)> m_action;
    QPointer<QWidget> m_expected;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_acted = false;
};
