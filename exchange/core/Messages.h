#pragma once

#include <QString>

namespace exchange
{

// The message boxes the exchange shows. The windows hand in the program's
// message boxes; the exchange itself knows no widget.
class Messages
{
public:
    enum class Kind { Warning, Error, Information, Confirmation };

    virtual ~Messages() = default;
    // Shows a box with OK, or with Yes and No when yesNo is set. Returns true
    // only for the answer Yes.
    virtual bool message(Kind kind, const QString& text, bool yesNo) = 0;

    void tell(Kind kind, const QString& text) { message(kind, text, false); }
    bool ask(Kind kind, const QString& text) { return message(kind, text, true); }
};

} // namespace exchange
