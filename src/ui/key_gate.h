// Which key events of the keys that press buttons (Enter, Space, Escape) a
// backend lets through to its windows. A key held down is one press: its
// auto-repeat never presses anything, in a box or a dialog. While a message
// box is open, a key counts only from a press that began after the box was
// shown; the release of a key that was already down then is dropped too.
// Keys are the platform's key codes; the backend picks the keys it gates.
#pragma once

#include <vector>

namespace ui {

class KeyGate {
public:
    // A box is shown: the keys down now do not count in it.
    void BoxShown();
    // The box shown last has closed.
    void BoxClosed();

    // Whether a press, or a release, of `key` goes on to the window;
    // `repeat`: the platform's auto-repeat of a key held down.
    bool PassPress(int key, bool repeat);
    bool PassRelease(int key, bool repeat);

private:
    int m_openBoxes = 0;
    std::vector<int> m_pressedSinceShown;   // and not released yet
};

}  // namespace ui
