#include "ui/key_gate.h"

#include <algorithm>

namespace ui {

void KeyGate::BoxShown() {
    ++m_openBoxes;
    m_pressedSinceShown.clear();
}

void KeyGate::BoxClosed() {
    if (m_openBoxes > 0) {
        --m_openBoxes;
    }
}

bool KeyGate::PassPress(int key, bool repeat) {
    if (repeat) {
        return false;
    }
    if (m_openBoxes > 0 &&
        std::find(m_pressedSinceShown.begin(), m_pressedSinceShown.end(), key) == m_pressedSinceShown.end()) {
        m_pressedSinceShown.push_back(key);
    }
    return true;
}

bool KeyGate::PassRelease(int key, bool repeat) {
    if (repeat) {
        return false;
    }
    const auto pressed = std::find(m_pressedSinceShown.begin(), m_pressedSinceShown.end(), key);
    const bool seen = pressed != m_pressedSinceShown.end();
    if (seen) {
        m_pressedSinceShown.erase(pressed);
    }
    // Outside a box every release goes on; the buttons themselves act only
    // on a release whose press they had.
    return seen || m_openBoxes == 0;
}

}  // namespace ui
