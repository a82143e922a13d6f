// The single-instance guard in-process: the lock by file name and the
// request to the running copy.
#include "app/SingleInstance.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWidget>

class TestInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyIsHeldAndAsksTheFirst();
    void bringForwardRestoresOrRaises();
};

void TestInstance::secondCopyIsHeldAndAsksTheFirst()
{
    const QString name = QStringLiteral("selvarin-test-") + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".bin");
    app::SingleInstance first(name);
    QVERIFY(first.acquire());
    QSignalSpy asked(&first, &app::SingleInstance::activationRequested);

    app::SingleInstance second(name);
    QVERIFY(!second.acquire());
    QVERIFY(second.activateRunningCopy());
    QTRY_COMPARE(asked.size(), 1);

    // Another file name is another program.
    app::SingleInstance other(name + QStringLiteral("2"));
    QVERIFY(other.acquire());
}

void TestInstance::bringForwardRestoresOrRaises()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("running copy"));
    window.showMinimized();
    QTest::qWait(50);
    QVERIFY(window.isMinimized());
    app::bringForward();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
