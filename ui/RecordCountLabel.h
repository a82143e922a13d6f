#pragma once

#include <QLabel>

namespace store
{
class Result;
}

namespace ui
{

// A label bound to a result that shows its record count as a decimal number,
// in a small frame with a single sunken edge. It follows the result on its
// own: whenever the result is opened, closed or changes, the label reads the
// count again; while the result is not open it shows "n/a".
class RecordCountLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RecordCountLabel(QWidget* parent = nullptr);

    // The result followed; the caller keeps ownership.
    void setResult(store::Result* result);

private:
    void refresh();

    store::Result* m_result = nullptr;
};

} // namespace ui
