// The holder window's start and stop steps in-process: the failure paths
// and what they show.
#include "app/TForm1.h"
#include "app/Windows.h"
#include "app/lifecycle/DataFolder.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "app/lifecycle/UserFolder.h"
#include "checker/TForm2.h"
#include "store/Query.h"
#include "support/AccessibleWalk.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/core/Termination.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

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

// The lines of a file the stand-in commands write, once it holds a whole line:
// the shell makes the file before it writes to it.
QStringList waitLines(const QString& path, int ms)
{
    QDeadlineTimer deadline(ms);
    QByteArray text;
    while (!deadline.hasExpired()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            text = f.readAll();
            if (text.endsWith('\n'))
                break;
        }
        QTest::qWait(50);
    }
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Stops the server of a program folder when the test leaves it running.
struct ServerGone {
    QString pidFile;
    ~ServerGone()
    {
        QDeadlineTimer deadline(30000);
        while (QFile::exists(pidFile) && !deadline.hasExpired())
            QTest::qWait(100);
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly)) {
            const qint64 pid = f.readAll().trimmed().toLongLong();
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
            QDeadlineTimer more(30000);
            while (QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && !more.hasExpired())
                QTest::qWait(100);
        }
    }
};

// A program folder as shipped in a temporary folder, with a fresh sample
// database (it holds an unread news item). Its administration launcher notes
// the parameters of every stop command in stop.log before it runs. Its
// server is stopped when a test leaves it running.
struct ProgramFolder {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/selvarin holder XXXXXX")};
    QString path = dir.path() + QLatin1Char('/');
    bool ok = make(path);
    ServerGone gone{path + QStringLiteral("data/mysqld.pid")};

    static bool make(const QString& path)
    {
        const QString dist = TestServer::sourceDir() + QStringLiteral("/app/dist/");
        bool made =
            QFile::copy(dist + QStringLiteral("my.cnf"), path + QStringLiteral("my.cnf")) &&
            QFile::copy(dist + QStringLiteral("mysqld-max"), path + QStringLiteral("mysqld-max")) &&
            QFile::copy(dist + QStringLiteral("mysqladmin"), path + QStringLiteral("mysqladmin.real"));
        script(path + QStringLiteral("mysqladmin"), "#!/bin/sh\nhere=$(dirname \"$0\")\n"
                                                    "echo \"$@\" >> \"$here/stop.log\"\n"
                                                    "exec \"$here/mysqladmin.real\" \"$@\"\n");
        made = made && QDir().mkpath(path + QStringLiteral("share/charsets"));
        const QDir charsets(QStringLiteral("/usr/share/mysql/charsets"));
        for (const QString& name : charsets.entryList(QDir::Files))
            made =
                made && QFile::copy(charsets.filePath(name), path + QStringLiteral("share/charsets/") + name);
        QProcess makeData;
        makeData.setProcessChannelMode(QProcess::MergedChannels);
        makeData.start(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"), {path});
        if (!makeData.waitForFinished(180000) || makeData.exitCode() != 0) {
            qWarning("%s", makeData.readAll().constData());
            return false;
        }
        return made;
    }
};

// The stop command's parameters for a program folder: its server's socket.
QString stopParameters(const QString& folder)
{
    return QStringLiteral("-u root --socket=") + app::serverSocket(folder + QStringLiteral("data")) +
           QStringLiteral(" shutdown");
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
    void holderShowsEveryRowOfTheCheckQuery();
    void endRequestedDuringTheStartWait();
    void exitWhileTheNewsWindowIsOpen_data();
    void exitWhileTheNewsWindowIsOpen();
};

void TestHolder::init()
{
    ui::setApplicationTitle(QStringLiteral("Selvarin"));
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
        // The fixed text with the reason below it.
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Cannot open file ") + folder +
                     QStringLiteral("my.cnf\n\nНет файла настроек сервера базы данных ") + folder +
                     QStringLiteral("my.cnf. Распакуйте программу заново."));
        // Start-up goes on: no termination request.
        QVERIFY(!termination.requested());
        QVERIFY(!QFile::exists(folder + QStringLiteral("my.cnf")));
        // The local connection reaches no server but the folder's own.
        QCOMPARE(holder.ZConnection1.settings().socket, app::serverSocket(folder + QStringLiteral("data")));
    }
    QCOMPARE(waitLines(folder + QStringLiteral("stop.log"), 15000), QStringList{stopParameters(folder)});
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
    const QString socket = app::serverSocket(path + QStringLiteral("data"));
    if (folder != QLatin1String("no launcher"))
        QCOMPARE(waitLines(path + QStringLiteral("start.log"), 15000),
                 QStringList{QStringLiteral("--defaults-file=") + path + QStringLiteral("my.cnf --socket=") +
                             socket});
    QCOMPARE(waitLines(path + QStringLiteral("stop.log"), 15000), QStringList{stopParameters(path)});
}

// The check reads the first row of the check query; when the main window
// cannot be opened after a good check, the holder window shows every row.
void TestHolder::holderShowsEveryRowOfTheCheckQuery()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    const QString path = folder.path;

    RecordingMessages boxes;
    ui::Termination termination;
    {
        TForm1::Options options;
        options.programFile = path + QStringLiteral("selvarin");
        TForm1 holder(options, boxes, termination);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QVERIFY(!termination.requested());
        QVERIFY(holder.ZQuery1.isOpen());
        QCOMPARE(holder.ZQuery1.recordCount(), 1);
        store::Query q(holder.ZConnection1);
        q.openSql({QStringLiteral("select count(*) from `vzaumod`")});
        const int rows = q.field(0).toInt();
        QVERIFY(rows > 1);
        // The check passes, the completion data cannot be read.
        q.execSql(
            {QStringLiteral("alter table `vzaumod` change `mnn1` `mnn1x` varchar(255) not null default ''")});

        app::MainWindowCommands commands;
        TForm2 main(holder.ZConnection1, holder.names, boxes, commands, termination);
        int shown = -1;
        QStringList unnamed;
        // Looks for the holder window from the event loop that shows it (the
        // start's own waits, the index's build among them, run their loops
        // before it).
        QTimer look;
        QElapsedTimer looking;
        looking.start();
        QObject::connect(&look, &QTimer::timeout, &holder, [&] {
            if (holder.isVisible()) {
                shown = holder.wwDataSource1->recordCount();
                unnamed = accessible::unnamedFocusable(&holder);
            } else if (looking.elapsed() < 10000) {
                return;
            }
            look.stop();
            holder.close();
        });
        look.start(20);
        holder.showHolder(main);
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown.at(0).errorBox);
        QVERIFY2(boxes.shown.at(0).text.contains(QStringLiteral("mnn1")), qPrintable(boxes.shown.at(0).text));
        QCOMPARE(shown, rows);
        // A screen reader finds its grid named.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        QCOMPARE(holder.wwDataSource1->fieldNames(),
                 QStringList({"id", "mnn1x", "mnn2", "effect", QStringLiteral("Поле4")}));
        QVERIFY(termination.requested());
    }
}

// A request to end the program (the system's, say) during the start step's
// wait ends the start at once: no check, no box, and the stop command is
// issued.
void TestHolder::endRequestedDuringTheStartWait()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin holder XXXXXX"));
    const QString path = dir.path() + QLatin1Char('/');
    QVERIFY(QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"),
                        path + QStringLiteral("my.cnf")));
    QVERIFY(QDir().mkpath(path + QStringLiteral("data")));
    script(path + QStringLiteral("mysqld-max"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/start.log\"\n");
    script(path + QStringLiteral("mysqladmin"), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/stop.log\"\n");
    RecordingMessages boxes;
    ui::Termination termination;
    QElapsedTimer timer;
    {
        TForm1::Options options;
        options.programFile = path + QStringLiteral("selvarin");
        QTimer::singleShot(300, [&termination] { termination.request(); });
        timer.start();
        TForm1 holder(options, boxes, termination);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(!holder.ZConnection1.isOpen());
    }
    QCOMPARE(waitLines(path + QStringLiteral("stop.log"), 15000), QStringList{stopParameters(path)});
}

void TestHolder::exitWhileTheNewsWindowIsOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button Выход through the accessibility interface") << QStringLiteral("button");
    QTest::newRow("menu Выход") << QStringLiteral("menu");
    QTest::newRow("termination request (the system's)") << QStringLiteral("request");
}

// The sample's unread news item comes up as the main window is shown. The
// program's end asked for while it is open ends the program: the news
// window closes, the main window's modal display does not begin, and the
// exit sequence stops the server.
void TestHolder::exitWhileTheNewsWindowIsOpen()
{
    QFETCH(QString, how);
    ProgramFolder folder;
    QVERIFY(folder.ok);
    const QString path = folder.path;

    RecordingMessages boxes;
    ui::Termination termination;
    bool newsShown = false;
    bool stuck = false;
    {
        TForm1::Options options;
        options.programFile = path + QStringLiteral("selvarin");
        app::Windows windows(options, boxes, termination);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QWidget* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form2"))
                main = w;
        QVERIFY(main);
        QTimer ending;
        ending.setInterval(50);
        connect(&ending, &QTimer::timeout, this, [&] {
            QWidget* news = QApplication::activeModalWidget();
            if (!news || news->objectName() != QLatin1String("Form5") || !news->isVisible())
                return;
            ending.stop();
            newsShown = true;
            if (how == QLatin1String("button")) {
                auto* button = main->findChild<QPushButton*>(QStringLiteral("BitBtn5"));
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
                accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            } else if (how == QLatin1String("menu")) {
                main->findChild<QAction*>(QStringLiteral("N8"))->trigger();
            } else {
                termination.request();
            }
        });
        ending.start();
        // Should the program not end, every event loop is left from here,
        // so that the test reports instead of hanging.
        QTimer::singleShot(30000, this, [&] {
            stuck = true;
            QCoreApplication::exit(1);
        });
        windows.run();
        QVERIFY(!stuck);
        QVERIFY(newsShown);
        QVERIFY(termination.requested());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!main->isVisible());
    }
    QCOMPARE(waitLines(path + QStringLiteral("stop.log"), 15000), QStringList{stopParameters(path)});
    QTRY_VERIFY_WITH_TIMEOUT(!app::folderServerRuns(path + QStringLiteral("data")), 30000);
}

QTEST_MAIN(TestHolder)
#include "tst_holder.moc"
