/*
 * Builds repeatable synthetic medicine names and effect texts from a fixed vocabulary and fills
 * vzaumod with them through batched inserts. Every draw goes through one QRandomGenerator passed
 * by reference, so the order of calls decides the data. fillTable seeds it from the shape's seed
 * plus the row count, draws all names first, then draws each row in id order.
 */
#include "Synthetic.h"

#include "store/Query.h"
#include "store/SqlText.h"

#include <QSet>

#include <algorithm>

namespace bench
{

namespace
{

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

Vocabulary makeVocabulary()
{
    Vocabulary v;
    v.syllables = words("ам ло ди пин кси ме та зо лин про пра нол кар ве дил фу ро се мид ци тал ва "
                        "рин те три кло фен ак ни фе ра цет ок са мо бу ген ла до гли пи зид ан тро "
                        "эна ли зи ко ми тор бис мет ор флу кон нео");
    v.endings = words("ин ол ам ид ат он ил ан ен ал азол прил сартан");
    v.salts = words("гидрохлорид натрия калия малеат сульфат ацетат фосфат бромид мезилат тартрат");
    v.effectWords =
        words("усиление ослабление действия антикоагулянтного гипотензивного риск кровотечения повышение "
              "концентрации в плазме крови угнетение центральной нервной системы нефротоксичность "
              "гепатотоксичность гипокалиемия гиперкалиемия аритмии снижение всасывания выведения "
              "метаболизма печени почками эффекта возможно развитие серотонинового синдрома необходим "
              "контроль дозы и при совместном применении");
    v.shortestName = 8;
    v.longestName = 30;
    return v;
}

} // namespace

const Vocabulary& vocabulary()
{
    // Built once, on the first call.
    static const Vocabulary v = makeVocabulary();
    return v;
}

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    // bounded(n) gives 0 to n−1, so the list must not be empty.
    return list.at(int(rng.bounded(list.size())));
}

QString medicineName(QRandomGenerator& rng, const Vocabulary& words)
{
    for (;;) {
        QString name;
        // Two to four syllables come before the ending.
        const int parts = 2 + int(rng.bounded(3));
        for (int i = 0; i < parts; ++i)
            name += pick(rng, words.syllables);
        name += pick(rng, words.endings);
        // With no salts, no number is drawn, which leaves the generator's sequence as it was; a
        // draw under 30 of 100 adds a salt about 30% of the time.
        if (!words.salts.isEmpty() && rng.bounded(100) < 30)
            name += QLatin1Char(' ') + pick(rng, words.salts);
        name[0] = name.at(0).toUpper();
        // A name outside the length bounds is discarded and a whole new one drawn, with no limit
        // on the attempts.
        if (name.size() >= words.shortestName && name.size() <= words.longestName)
            return name;
    }
}

QStringList medicineNames(QRandomGenerator& rng, int count, const Vocabulary& words)
{
    QStringList names;
    QSet<QString> seen;
    // Duplicates are dropped and drawing goes on, so the vocabulary must be able to yield count
    // distinct names or this never ends.
    while (names.size() < count) {
        const QString name = medicineName(rng, words);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

QString effectText(QRandomGenerator& rng, int shortest, TextEnd end, const Vocabulary& words)
{
    const int longest = 255;
    // With shortest 40, bounded(216) gives a target length of 40 to 255.
    const int length = shortest + int(rng.bounded(longest - shortest + 1));
    QString text = pick(rng, words.effectWords);
    text[0] = text.at(0).toUpper();
    // Words are added until the target is reached. AtLength then cuts at the target, possibly
    // mid-word, while WholeWord keeps up to 255 characters, leaving the last word whole unless the
    // text passed 255.
    while (text.size() < length)
        text += QLatin1Char(' ') + pick(rng, words.effectWords);
    return text.left(end == TextEnd::AtLength ? length : longest);
}

QString literal(const QString& value)
{
    // The value is wrapped in double quotes around store::sqlText's form of it.
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

FilledTable fillTable(store::Query& query, int rows, const TableShape& shape)
{
    // Adding the row count lets each table size get its own data from one seed.
    QRandomGenerator rng(shape.seed + quint32(rows));
    FilledTable table;
    // A table of 1,000,000 rows gets 50,000 names.
    table.names = medicineNames(rng, rows / 20);
    const QStringList& names = table.names;
    const QString star = QStringLiteral("*");

    query.execSql({QStringLiteral("truncate table `vzaumod`")});
    QSet<QString> used;
    const int perStatement = 1000;
    // Rows go in 1000 per statement; 2500 rows make statements of 1000, 1000 and 500.
    for (int first = 0; first < rows; first += perStatement) {
        QStringList values;
        for (int id = first; id < std::min(rows, first + perStatement); ++id) {
            const QString mnn1 = pick(rng, names);
            // Each mnn1 is recorded the first time it is drawn, which gives the order of first
            // rows.
            if (!used.contains(mnn1)) {
                used.insert(mnn1);
                table.byFirstRow.append(mnn1);
            }
            QString mnn2, effect, field4;
            const quint32 kind = rng.bounded(100);
            // kind 0–1 makes an alias row (mnn2 "*", another name in Поле4, empty effect), 2–3 a
            // warning row (effect, Поле4 "*", empty mnn2), and 4–99 a pair row.
            if (kind < 2) { // alias row
                mnn2 = star;
                field4 = pick(rng, names);
            } else if (kind < 4) { // warning row
                effect = effectText(rng, shape.shortestEffect, shape.effectEnd);
                field4 = star;
            } else {
                // mnn2 is redrawn until it differs from mnn1, which needs at least two names, so
                // at least 40 rows.
                do
                    mnn2 = pick(rng, names);
                while (mnn2 == mnn1);
                effect = effectText(rng, shape.shortestEffect, shape.effectEnd);
            }
            // ids start at 1.
            values.append(QStringLiteral("(%1,%2,%3,%4,%5)")
                              .arg(QString::number(id + 1), literal(mnn1), literal(mnn2), literal(effect),
                                   literal(field4)));
        }
        query.execSql(
            {QStringLiteral("insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) values"),
             values.join(QStringLiteral(",\n"))});
    }
    return table;
}

} // namespace bench
