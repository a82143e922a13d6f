#pragma once

#include "store/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace store
{

// A result a grid shows a page at a time, for a result too large to hold:
// the rows of a page are read when a view first asks for one of them, and a
// few pages are kept. Where the rows come from is the business of its Pages
// (RowKeys: rows read by their keys; IndexedRows: rows read through the
// interaction table's index; WholeRows: the whole result held).
//
// A page that cannot be read (the server is gone and does not come back)
// shows empty cells; the failure goes to the log (category selvarin.store)
// and the page is not asked for again until the result is opened anew.
class PagedResult : public Result
{
    Q_OBJECT
public:
    class Pages
    {
    public:
        virtual ~Pages() = default;
        virtual int rowCount() const = 0;
        // The cells of `count` rows from row `first` on, row after row, every
        // field in the result's order. Throws DbFailure.
        virtual QVector<QString> read(int first, int count) = 0;
    };

    explicit PagedResult(QObject* parent = nullptr);

    // Rows read at once, and pages kept (200 and 64).
    void setPaging(int pageRows, int pagesKept);

    // Shows the rows of `pages` (the result is open afterwards).
    void open(QStringList fieldNames, std::unique_ptr<Pages> pages);
    // No result: no rows, no fields, not open.
    void close();

    bool isOpen() const override { return m_open; }
    int recordCount() const override { return m_rowCount; }
    QStringList fieldNames() const override { return m_fieldNames; }
    // Reads the row's page when it is not held.
    QString text(int row, int position) const override;

    // For tests only: the program does not use what follows.
    // The rows' source while open.
    Pages* pages() const { return m_pages.get(); }
    // Reads of pages since the result was opened.
    int pagesRead() const { return m_pagesRead; }

private:
    struct Page {
        QVector<QString> cells;
        quint64 used = 0;
    };
    const Page& page(int index) const;

    int m_pageRows = 200;
    int m_pagesKept = 64;
    bool m_open = false;
    int m_rowCount = 0;
    QStringList m_fieldNames;
    std::unique_ptr<Pages> m_pages;
    mutable QHash<int, Page> m_held;
    mutable quint64 m_uses = 0;
    mutable int m_pagesRead = 0;
};

} // namespace store
