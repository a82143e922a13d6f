// The holder window's start and stop steps in-process: the failure paths
// and what they show.
#include "app/TForm1.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/core/Termination.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace
{

void script(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList waitLines(const QString& path, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QTest::qWait(50);
    }
    return {};
}

} // namespace

class TestHolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void missingOptionFileGoesToErrorBox();
    void failedCheckShowsMessageAndEnds_data();
    void failedCheckShowsMessageAndEnds();
};

void TestHolder::init()
{
    ui::setApplicationTitle(QStringLiteral("Selvarin"));
    if (TestServer::portAnswers(store::local::port))
        QSKIP("a server listens on port 3317");
}

void TestHolder::missingOptionFileGoesToErrorBox()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin holder XXXXXX"));
    const QString folder = dir.path() + QLatin1Char('/');
    script(folder + QStringLiteral("mysqladmin"),
           "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/stop.log\"\n");
    RecordingMessages boxes;
    ui::Termination termination;
    {
        TForm1::Options options;
        options.programFile = folder + QStringLiteral("selvarin");
        TForm1 holder(options, boxes, termination);
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown[0].errorBox);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Selvarin"));
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Cannot open file ") + folder + QStringLiteral("my.cnf."));
        // Start-up goes on: no termination request.
        QVERIFY(!termination.requested());
        QVERIFY(!QFile::exists(folder + QStringLiteral("my.cnf")));
    }
    QCOMPARE(waitLines(folder + QStringLiteral("stop.log"), 5000),
             QStringList{QStringLiteral("-u root --port=3317 shutdown")});
}

void TestHolder::failedCheckShowsMessageAndEnds_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("cause"); // %1: the program folder
    QTest::newRow("the server never comes up") << QStringLiteral("data folder") << QString();
    QTest::newRow("no data folder")
        << QStringLiteral("no data folder")
        << QStringLiteral("Не найдена папка данных %1data. Восстановите её из резервной копии или распакуйте "
                          "программу заново.");
    QTest::newRow("the server's launcher is missing")
        << QStringLiteral("no launcher")
        << QStringLiteral("Не найден файл запуска сервера базы данных %1mysqld-max. Распакуйте программу "
                          "заново.");
}

void TestHolder::failedCheckShowsMessageAndEnds()
{
    QFETCH(QString, folder);
    QFETCH(QString, cause);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin holder XXXXXX"));
    const QString path = dir.path() + QLatin1Char('/');
    QVERIFY(QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"),
                        path + QStringLiteral("my.cnf")));
    // A server program that never comes up.
    if (folder != QLatin1String("no launcher"))
        script(path + QStringLiteral("mysqld-max"),
               "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/start.log\"\n");
    if (folder != QLatin1String("no data folder"))
        QVERIFY(QDir().mkpath(path + QStringLiteral("data")));
    script(path + QStringLiteral("mysqladmin"), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/stop.log\"\n");
    RecordingMessages boxes;
    ui::Termination termination;
    {
        TForm1::Options options;
        options.programFile = path + QStringLiteral("selvarin");
        options.server.retry = false;
        TForm1 holder(options, boxes, termination);
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(!boxes.shown[0].errorBox);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes.shown[0].buttons, ui::MsgButtons::Ok);
        // The fixed message, and the cause below it where one is known.
        QString text = QStringLiteral(
            "Нет доступа к базе данных. Это может быть следствием различных причин (включая загрузку "
            "центрального процессора). При запуске программы закройте ВСЕ другие приложения! При повторной "
            "ошибке, обратитесь к разработчикам: support@selvarin.example.org");
        if (!cause.isEmpty())
            text += QStringLiteral("\n\n") + cause.arg(path);
        QCOMPARE(boxes.shown[0].text, text);
        QVERIFY(termination.requested());
        QVERIFY(!holder.isVisible());
        // The database layer's reason is kept for whoever needs more than the message.
        QVERIFY(!holder.checkError().isEmpty());
    }
    if (folder != QLatin1String("no launcher"))
        QCOMPARE(waitLines(path + QStringLiteral("start.log"), 5000),
                 QStringList{QStringLiteral("--defaults-file=") + path + QStringLiteral("my.cnf")});
    QCOMPARE(waitLines(path + QStringLiteral("stop.log"), 5000),
             QStringList{QStringLiteral("-u root --port=3317 shutdown")});
}

QTEST_MAIN(TestHolder)
#include "tst_holder.moc"
