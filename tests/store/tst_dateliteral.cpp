/*
 * These tests check store::toDateLiteral, which turns a day.month.year display date into a
 * year-month-day literal by moving characters by position. It converts only when the third
 * character is a dot: it takes two day characters, the two month characters after that dot, and up
 * to four year characters after the next separator, and drops the rest. Any other text is returned
 * unchanged.
 */
#include "store/DateLiteral.h"

#include <QTest>

class TestDateLiteral : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void idempotentOnLiterals();
};

void TestDateLiteral::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("display date") << "25.03.2005"
                                  << "2005-03-25";
    QTest::newRow("first of month") << "01.12.2004"
                                    << "2004-12-01";
    QTest::newRow("already a literal") << "2005-03-25"
                                       << "2005-03-25";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one character") << "2"
                                   << "2";
    QTest::newRow("two characters") << "25"
                                    << "25";
    QTest::newRow("one-digit day") << "5.03.2005"
                                   << "5.03.2005";
    QTest::newRow("slashes") << "25/03/2005"
                             << "25/03/2005";
    QTest::newRow("any characters are moved") << "ab.cd.efgh"
                                              << "efgh-cd-ab";
    QTest::newRow("time of day dropped") << "25.03.2005 14:30:00"
                                         << "2005-03-25";
    QTest::newRow("position 6 not tested") << "25.03x2005"
                                           << "2005-03-25";
    QTest::newRow("two-digit year") << "25.03.05"
                                    << "05-03-25";
    // The text ends after the day, so the month and year come out empty and only the two dashes
    // and the day remain.
    QTest::newRow("only the third is a stop") << "25."
                                              << "--25";
    QTest::newRow("cyrillic") << "дд.мм.гггг"
                              << "гггг-мм-дд";
}

void TestDateLiteral::conversion()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(store::toDateLiteral(text), literal);
}

void TestDateLiteral::idempotentOnLiterals()
{
    // A literal's third character is a digit, so converting it again leaves it as it is.
    const QString once = store::toDateLiteral(QStringLiteral("07.11.2026"));
    QCOMPARE(store::toDateLiteral(once), once);
}

QTEST_APPLESS_MAIN(TestDateLiteral)
#include "tst_dateliteral.moc"
