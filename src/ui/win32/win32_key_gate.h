// Applies ui::KeyGate to the keyboard messages of Enter, Space, Escape and
// F4 (Alt+F4 closes a window) on the thread that makes it, through a WH_GETMESSAGE hook: every message
// loop of the thread, the system's own in MessageBoxA and DialogBoxParamA
// included, receives a dropped message as WM_NULL.
#pragma once

#include "ui/key_gate.h"
#include "ui/user_types.h"

namespace ui::win32 {

class KeyGateHook {
public:
    KeyGateHook();
    ~KeyGateHook();
    KeyGateHook(const KeyGateHook&) = delete;
    KeyGateHook& operator=(const KeyGateHook&) = delete;

    // Before a box is shown: removes the keyboard and mouse messages queued
    // for `owner` and its controls (all of the thread's without owner), so
    // that nothing pressed before the box reaches it.
    void BoxShown(HWND owner);
    void BoxClosed() { m_gate.BoxClosed(); }

private:
    static LRESULT CALLBACK OnGetMessage(int code, WPARAM wParam, LPARAM lParam);
    // False: the message is to be dropped.
    bool Pass(const MSG& msg);

    KeyGate m_gate;
    HHOOK m_hook;
};

}  // namespace ui::win32
