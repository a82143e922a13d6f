// The news items without a window, over a real server: which items the news
// check hands over and when, the flags afterwards, the whole history, and what
// a failing statement leaves behind.
#include "NewsItems.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "support/TestServer.h"
#include "views/core/News.h"

#include <QTest>

namespace
{

// The items a query holds: date and text of each, in the result's order.
QList<QStringList> itemsOf(store::Query& query)
{
    QList<QStringList> out;
    for (query.first(); !query.eof(); query.next())
        out << QStringList{query.fieldByName(QStringLiteral("date_")),
                           query.fieldByName(QStringLiteral("text_"))};
    return out;
}

} // namespace

class TestNews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_SERVER(server); }
    // Each case starts from empty tables.
    void cleanup();

    void noUnreadItem();
    void threeUnreadAmongTwenty();
    void failingSelect();
    void failingUpdateLeavesFlags();
    void historyListsAllAndChangesNothing();
    void historyOfAnEmptyTable();
    void historyFailingSelect();

private:
    // One news check: the items handed to the window, empty when it was not
    // called; the database layer's message when a statement failed.
    struct Check {
        bool shown = false;
        QList<QStringList> items;
        QString failure;
    };
    Check check();
    QStringList flags() { return newsitems::flags(conn); }

    TestServer server;
    store::Connection conn{server.settings()};
};

void TestNews::cleanup()
{
    QCOMPARE(server.run(newsitems::dropChanged), QString());
    QCOMPARE(server.runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
    server.clearTables();
}

TestNews::Check TestNews::check()
{
    Check seen;
    store::Query query(conn);
    views::News news(query);
    try {
        news.check([&] {
            // Called once, while nothing is marked yet.
            QVERIFY(!seen.shown);
            seen.shown = true;
            seen.items = itemsOf(query);
        });
    } catch (const store::DbFailure& e) {
        seen.failure = e.message();
    }
    return seen;
}

// No unread item: nothing shown, no update (a flag that is neither "1" nor
// "0" would have become "0").
void TestNews::noUnreadItem()
{
    QCOMPARE(server.run(newsitems::noneUnread), QString());
    const Check seen = check();
    QVERIFY(!seen.shown);
    QCOMPARE(seen.failure, QString());
    QCOMPARE(flags(), QStringList({"0", "2"}));
}

void TestNews::threeUnreadAmongTwenty()
{
    QCOMPARE(server.run(newsitems::twentyWithThreeUnread()), QString());

    const Check seen = check();
    QVERIFY(seen.shown);
    QCOMPARE(seen.failure, QString());
    // Newest first: items 4, 11, 17 fall on 2025-09-01, 2025-08-22, 2025-02-08.
    QCOMPARE(seen.items,
             (QList<QStringList>{
                 {"2025-09-01", "Новость 4"}, {"2025-08-22", "Новость 11"}, {"2025-02-08", "Новость 17"}}));
    // Afterwards every flag is "0", also those that were neither.
    QCOMPARE(flags(), QStringList(20, QStringLiteral("0")));

    // The next start announces nothing.
    QVERIFY(!check().shown);
}

// A failing select shows nothing; the flags stay.
void TestNews::failingSelect()
{
    QCOMPARE(server.run(newsitems::unreadTableGone), QString());
    const Check seen = check();
    QVERIFY(!seen.shown);
    QVERIFY2(seen.failure.contains(QStringLiteral("info")), qPrintable(seen.failure));
    QCOMPARE(server.run(QStringLiteral("RENAME TABLE info_gone TO info;")), QString());
    QCOMPARE(flags(), QStringList({"1"}));
}

// The update fails after the items were shown: every flag stays, and the same
// items are announced at the next start.
void TestNews::failingUpdateLeavesFlags()
{
    QCOMPARE(server.run(newsitems::updateRefused), QString());
    const Check seen = check();
    QVERIFY(seen.shown);
    QCOMPARE(seen.items, (QList<QStringList>{{"2026-03-02", "Новость"}}));
    QVERIFY2(seen.failure.startsWith(QStringLiteral("Обновление запрещено")), qPrintable(seen.failure));
    QCOMPARE(flags(), QStringList({"1", "0"}));

    QCOMPARE(server.run(QStringLiteral("DROP TRIGGER info_refused;")), QString());
    const Check again = check();
    QCOMPARE(again.items, (QList<QStringList>{{"2026-03-02", "Новость"}}));
    QCOMPARE(again.failure, QString());
    QCOMPARE(flags(), QStringList({"0", "0"}));
}

// All items, newest first and those without a date last, and no flag changes.
void TestNews::historyListsAllAndChangesNothing()
{
    QCOMPARE(server.run(newsitems::fourItems), QString());
    store::Query query(conn);
    views::News(query).openHistory();
    QCOMPARE(itemsOf(query), (QList<QStringList>{{"2026-03-02", "Непрочитанная"},
                                                 {"2025-10-20", "Средняя"},
                                                 {"2025-03-14", "Первая"},
                                                 {"", "Без даты"}}));
    QCOMPARE(flags(), QStringList({"0", "1", "0", "0"}));
}

void TestNews::historyOfAnEmptyTable()
{
    store::Query query(conn);
    views::News(query).openHistory();
    QCOMPARE(query.recordCount(), 0);
}

void TestNews::historyFailingSelect()
{
    QCOMPARE(server.run(QStringLiteral("RENAME TABLE info TO info_gone;")), QString());
    store::Query query(conn);
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, views::News(query).openHistory());
}

QTEST_GUILESS_MAIN(TestNews)
#include "tst_news.moc"
