#include "ui/win32/win32_key_gate.h"

namespace ui::win32 {

namespace {

// The one hook of the thread; hook procedures get no context of their own.
KeyGateHook* g_installed = nullptr;

// The keys that press buttons, and F4, whose Alt+F4 closes the window
// through the system menu's default handling: held from before a box, its
// auto-repeat would close the box unseen, and then the dialog.
bool IsGated(WPARAM vk) { return vk == VK_RETURN || vk == VK_SPACE || vk == VK_ESCAPE || vk == VK_F4; }

// Bit 30 of a key message: the key was down before it (auto-repeat).
bool IsRepeat(LPARAM lParam) { return (static_cast<DWORD>(lParam) & 0x40000000u) != 0; }

}  // namespace

KeyGateHook::KeyGateHook()
    : m_hook(::SetWindowsHookExA(WH_GETMESSAGE, &KeyGateHook::OnGetMessage, nullptr, ::GetCurrentThreadId())) {
    if (m_hook != nullptr) {
        g_installed = this;
    }
}

KeyGateHook::~KeyGateHook() {
    if (m_hook != nullptr) {
        ::UnhookWindowsHookEx(m_hook);
        g_installed = nullptr;
    }
}

void KeyGateHook::BoxShown(HWND owner) {
    MSG msg;
    while (::PeekMessageA(&msg, owner, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (::PeekMessageA(&msg, owner, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    m_gate.BoxShown();
}

bool KeyGateHook::Pass(const MSG& msg) {
    if (!IsGated(msg.wParam)) {
        return true;
    }
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return m_gate.PassPress(static_cast<int>(msg.wParam), IsRepeat(msg.lParam));
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return m_gate.PassRelease(static_cast<int>(msg.wParam), false);
    default:
        return true;
    }
}

LRESULT CALLBACK KeyGateHook::OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
    // Only a message on its way out of the queue counts; a peek that leaves
    // it there sees it again when it is taken.
    if (code == HC_ACTION && wParam == PM_REMOVE && g_installed != nullptr) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (!g_installed->Pass(*msg)) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace ui::win32
