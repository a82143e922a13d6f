/*
 * Serves a grid's cells from a Pages source one page at a time. At most m_pagesKept pages are held
 * in a hash keyed by page number, and when it is full the least recently used page is dropped.
 */
#include "store/PagedResult.h"

#include "store/DbFailure.h"
#include "store/StoreLog.h"

#include <algorithm>

namespace store
{

PagedResult::PagedResult(QObject* parent) : Result(parent) {}

void PagedResult::setPaging(int pageRows, int pagesKept)
{
    m_pageRows = qMax(1, pageRows);
    m_pagesKept = qMax(1, pagesKept);
    // Held pages are keyed by page number, and the page number depends on the page size, so every
    // held page is dropped.
    m_held.clear();
}

void PagedResult::open(QStringList fieldNames, std::unique_ptr<Pages> pages)
{
    beginResetModel();
    m_fieldNames = std::move(fieldNames);
    m_pages = std::move(pages);
    m_rowCount = m_pages ? m_pages->rowCount() : 0;
    m_held.clear();
    m_pagesRead = 0;
    m_open = true;
    endResetModel();
    emit openChanged(true);
}

void PagedResult::close()
{
    beginResetModel();
    const bool wasOpen = m_open;
    m_open = false;
    m_rowCount = 0;
    m_fieldNames.clear();
    m_pages.reset();
    m_held.clear();
    m_pagesRead = 0;
    endResetModel();
    if (wasOpen)
        emit openChanged(false);
}

QString PagedResult::text(int row, int position) const
{
    const int fields = int(m_fieldNames.size());
    if (!m_open || row < 0 || row >= m_rowCount || position < 0 || position >= fields)
        return QString();
    // With 200 rows a page, row 450 lies on page 2 at offset 50, so field position p is cell 50 ×
    // fields + p.
    const Page& held = page(row / m_pageRows);
    return held.cells.value(qsizetype(row % m_pageRows) * fields + position);
}

const PagedResult::Page& PagedResult::page(int index) const
{
    auto found = m_held.find(index);
    if (found == m_held.end()) {
        // The page used longest ago makes room.
        if (m_held.size() >= m_pagesKept) {
            auto oldest = std::min_element(m_held.begin(), m_held.end(),
                                           [](const Page& a, const Page& b) { return a.used < b.used; });
            m_held.erase(oldest);
        }
        const int first = index * m_pageRows;
        // The last page may be short: with 450 rows, page 2 starts at row 400 and holds 50 rows.
        const int count = qMin(m_pageRows, m_rowCount - first);
        Page page;
        ++m_pagesRead;
        try {
            page.cells = m_pages->read(first, count);
        } catch (const DbFailure& e) {
            qCWarning(lcStore).noquote() << "rows" << first + 1 << "to" << first + count
                                         << "of the result could not be read:" << e.message();
        }
        // After a failed read, this fills the page with empty texts, the right number of them, and
        // the page is held like any page that was read.
        page.cells.resize(qsizetype(count) * m_fieldNames.size());
        found = m_held.insert(index, page);
    }
    // Every access stamps the page with a rising counter, and the smallest stamp marks the page to
    // drop.
    found->used = ++m_uses;
    return *found;
}

} // namespace store
