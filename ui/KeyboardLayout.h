#pragma once

#include <QObject>

#include <memory>

namespace ui
{

// The keyboard layout that the window system has active, followed as it
// changes: on X11 the XKB group (0 the first layout, 1 the second, ...),
// read at start and then from the X keyboard extension's state events, so
// that a switch made by the desktop's layout indicator, or by a shortcut that
// the desktop takes before the program sees the keys, is seen at once and
// without a key press. On other platforms (Wayland, offscreen) nothing is
// known and the group stays -1.
class KeyboardLayout : public QObject
{
    Q_OBJECT
public:
    // The one watcher of the application, made on first use.
    static KeyboardLayout& instance();

    // The active layout group; -1 when unknown.
    int group() const { return m_group; }

    ~KeyboardLayout() override;

signals:
    void groupChanged(int group);

private:
    class Filter;
    explicit KeyboardLayout(QObject* parent);
    void seen(int group);

    int m_group = -1;
    std::unique_ptr<Filter> m_filter;
};

} // namespace ui
