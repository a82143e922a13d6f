#pragma once

#include <QList>
#include <QPoint>
#include <QString>

// Real input on the X server a suite runs under (Xvfb): keys and the mouse
// through the XTEST extension, and layouts switched as a desktop switches
// them (the XKB group locked). Everything goes through Qt's own connection to
// the server, so it arrives in order with what Qt itself asks of the server.
// Keys are given by their X key symbols (<X11/keysym.h>).
class RealInput
{
public:
    RealInput();

    // Why there is no real input here (not on X11, no XTEST); empty when there is.
    QString unavailable() const { return m_unavailable; }

    // Sets the keyboard's layouts ("us,ru"); false when setxkbmap fails.
    static bool setLayouts(const QString& layouts);
    // Makes a layout group the active one, and waits until the server has done it.
    void lockLayout(int group);

    // Presses and releases a key, with the modifier keys held down around it.
    void key(unsigned long keysym, const QList<unsigned long>& held = {});
    // Presses and releases keys by their X key codes; a negative code is
    // pressed with Shift.
    void keyCodes(const QList<int>& codes);

    // Moves the mouse pointer to a point of the screen.
    void moveTo(const QPoint& global);
    // Moves it along a straight line in steps, letting the program run for
    // a time after each step.
    void moveAlong(const QPoint& from, const QPoint& to, int steps, int msPerStep);
    void click(int button = 1);

private:
    void flush();
    unsigned code(unsigned long keysym) const;

    QString m_unavailable;
    void* m_display = nullptr;
    int (*m_fakeKey)(void*, unsigned int, int, unsigned long) = nullptr;
    int (*m_fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*m_fakeButton)(void*, unsigned int, int, unsigned long) = nullptr;
};
