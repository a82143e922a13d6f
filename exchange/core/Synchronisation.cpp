#include "exchange/core/Synchronisation.h"

#include "exchange/core/ExchangeLog.h"
#include "exchange/core/Queue.h"
#include "store/Connection.h"
#include "store/DateLiteral.h"
#include "store/DbFailure.h"
#include "store/Info.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/Settings.h"
#include "store/Table.h"
#include "store/Transaction.h"
#include "store/Vzaumod.h"

#include <exception>

namespace exchange
{

using Kind = ui::MsgKind;

Synchronisation::Synchronisation(store::Query& local, store::Query& remote, store::Table& table,
                                 ui::Messages& messages, SyncProgress& progress)
    : m_local(local), m_remote(remote), m_table(table), m_messages(messages), m_progress(progress)
{
}

QString Synchronisation::countsMessage(int pulled, int sent)
{
    // "cообщений" begins with the Latin letter c.
    return QStringLiteral("Синхронизация выполнена успешно.Загружено ") + QString::number(pulled) +
           QStringLiteral(" новых сигнатур. Послано ") + QString::number(sent) + QStringLiteral(" c") +
           QStringLiteral("ообщений разработчикам. Перегрузите программу");
}

QString Synchronisation::newVersionMessage()
{
    return QStringLiteral("На сайте ") + store::projectSite() +
           QStringLiteral("  доступна новая версия программы!");
}

QString Synchronisation::failureMessage()
{
    return QStringLiteral(
               "Немозможно выполнить синхронизацию! Возможно у вас проблемы и интернетом. Если ошибка "
               "будет повторяться, обратитесь к разработчикам (") +
           store::contactAddress() + QStringLiteral(").");
}

void Synchronisation::pullRows(const QString& watermark, const QString& highest)
{
    // The rows are read as they arrive, each written and dropped, so that the
    // bar moves from the first row on and the program holds a group of rows
    // at a time, not the whole result. They go in groups, many to an insert
    // (one insert per row would cost the server far more), in the order of
    // their ids: whenever the program ends, the local highest id is above
    // every row written and below every row that is not, so the next run
    // pulls exactly what is missing.
    m_table.setGathering(true);
    try {
        store::RowStream::read(
            m_remote.connection(), store::vzaumod::newerStatement(watermark, highest),
            [this](const store::RowStream::Row& row) {
                m_progress.advance();
                m_table.append();
                m_table.setAsString(QStringLiteral("id"), row.text(0));
                m_table.setAsString(QStringLiteral("mnn1"), row.text(1));
                m_table.setAsString(QStringLiteral("mnn2"), row.text(2));
                m_table.setAsString(QStringLiteral("effect"), row.text(3));
                m_table.setAsString(QStringLiteral("Поле4"), row.text(4));
                m_table.post();
            },
            // A pull that cannot go on ends now, not once the rest of a
            // large result has come over the network.
            store::RowStream::Rest::Abandoned);
    } catch (const std::exception&) {
        // A row that cannot be taken (an id that is no integer) ends the pull
        // after the rows before it, as if each had been written when posted.
        // (A group the local server refused is no longer waiting.)
        try {
            m_table.setGathering(false);
        } catch (const std::exception& e) {
            qCWarning(lcExchange).noquote()
                << "the rows pulled before the failure cannot be written:" << failureText(e);
        }
        throw;
    }
    m_table.setGathering(false);
}

Synchronisation::Result Synchronisation::run()
{
    if (!m_messages.ask(Kind::Confirmation, QStringLiteral("У вас подключен интернет?")))
        return Result::Declined;
    try {
        m_progress.showProgress();
        m_local.openSql({store::vzaumod::watermarkStatement()});
        const QString watermark = m_local.field(0);
        m_remote.connection().open();
        // The count and the rows are read in one transaction: on the
        // project's InnoDB table both see the same rows, and the rows are
        // bounded by the highest id counted, so the bar's maximum and the
        // final message count exactly the rows pulled, whatever the project
        // adds meanwhile (the next run pulls that).
        store::Transaction view(m_remote.connection());
        bool counted = false;
        int pulled = 0;
        QString highest;
        try {
            m_remote.openSql({store::vzaumod::newerCountStatement(watermark)});
            pulled = m_remote.field(0).toInt(&counted);
            highest = m_remote.field(1);
        } catch (const std::exception& e) {
            // Reported on its own; with no count the pull below fails.
            qCWarning(lcExchange).noquote()
                << "the project's interaction rows cannot be read:" << failureText(e);
            m_messages.tell(Kind::Error,
                            QStringLiteral("Возникла ошибка синхронизации. повторите попытку позднее."));
        }
        m_remote.close();
        m_table.open();
        if (!counted)
            throw SyncFailure(QStringLiteral("Cannot perform this operation on a closed dataset"));
        m_progress.setMaximum(pulled);
        if (pulled > 0)
            pullRows(watermark, highest);
        view.commit();

        const int sent = sendQueue(m_local, m_remote);

        m_local.openSql({store::info::watermarkStatement()});
        const qint64 newsWatermark = m_local.field(0).toLongLong();
        m_remote.openSql({store::info::newerStatement(newsWatermark)});
        // The news arrive together or not at all: a run that fails here
        // leaves the watermark where it was, and the next one stores each
        // item once.
        store::Transaction news(m_local.connection());
        for (m_remote.first(); !m_remote.eof(); m_remote.next()) {
            bool isNumber = false;
            const qint64 id = m_remote.field(0).toLongLong(&isNumber);
            if (!isNumber)
                throw SyncFailure(QStringLiteral("'%1' is not a valid integer value").arg(m_remote.field(0)));
            // An item without a date arrives without one.
            const QString date = store::toDateLiteral(m_remote.field(2));
            m_local.execSql(store::info::insertUnreadLines(id, date, m_remote.field(3)));
        }
        news.commit();

        m_messages.tell(Kind::Information, countsMessage(pulled, sent));
        m_local.openSql({store::info::newVersionStatement()});
        if (m_local.recordCount() > 0)
            m_messages.tell(Kind::Information, newVersionMessage());
        return Result::Succeeded;
    } catch (const std::exception& e) {
        qCWarning(lcExchange).noquote() << "the synchronisation failed:" << failureText(e);
        // A full disk is no matter of the internet: the box says where.
        const auto* failure = dynamic_cast<const store::DbFailure*>(&e);
        if (failure && failure->diskFull())
            m_messages.showError(failure->message());
        else
            m_messages.tell(Kind::Error, failureMessage());
        m_progress.closeProgress();
        return Result::Failed;
    }
}

} // namespace exchange
