/*
 * Keeps a framed label in step with one result: setResult() drops the old result's links and wires
 * the new one's reset, row and open signals to refresh(), which rewrites the text and resizes the
 * label.
 */
#include "ui/RecordCountLabel.h"

#include "store/Result.h"

namespace ui
{

RecordCountLabel::RecordCountLabel(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMargin(1);
    refresh();
}

void RecordCountLabel::setResult(store::Result* result)
{
    if (m_result)
        disconnect(m_result, nullptr, this, nullptr);
    m_result = result;
    if (m_result) {
        connect(m_result, &QAbstractItemModel::modelReset, this, &RecordCountLabel::refresh);
        connect(m_result, &QAbstractItemModel::rowsInserted, this, &RecordCountLabel::refresh);
        connect(m_result, &QAbstractItemModel::rowsRemoved, this, &RecordCountLabel::refresh);
        connect(m_result, &store::Result::openChanged, this, &RecordCountLabel::refresh);
        // Clearing the pointer when the result dies keeps refresh() from reading a deleted object;
        // the label then shows n/a.
        connect(m_result, &QObject::destroyed, this, [this] {
            m_result = nullptr;
            refresh();
        });
    }
    refresh();
}

void RecordCountLabel::refresh()
{
    setText(m_result && m_result->isOpen() ? QString::number(m_result->recordCount())
                                           : QStringLiteral("n/a"));
    adjustSize();
}

} // namespace ui
