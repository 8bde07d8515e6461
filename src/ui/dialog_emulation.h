// The dialog behaviour that a backend without native dialogs builds itself
// (Qt, headless): one DialogEmulation per open dialog, embedded in the
// backend's own window object. It keeps what the platform's dialog manager
// would keep (the controls in tab order, the focus and default ids, the
// system-menu items, the icon slots, the end and its result) and delivers
// the messages a dialog manager sends, the close chain included. What it
// does not know is how the window looks: the backend asks it, and draws.
#pragma once

#include "ui/resource_format.h"
#include "ui/user_types.h"

#include <functional>
#include <string>
#include <vector>

class CDialog;

namespace ui {

// A backend's window handles are its own objects' addresses.
template <typename Handle, typename T>
Handle HandleOf(T* object) {
    return reinterpret_cast<Handle>(object);
}

// An item appended to a dialog's system menu.
struct MenuItem {
    UINT flags;
    UINT_PTR id;   // 0 for a separator
    std::string text;
};

class DialogEmulation {
public:
    struct Control {
        int id;
        HWND window;   // the backend's handle of the control
        const ControlTemplate* tmpl;
    };
    // Whether the backend's control window is enabled now.
    using IsEnabled = std::function<bool(HWND control)>;

    DialogEmulation(CDialog* dialog, const DialogTemplate& tmpl, HWND owner);
    DialogEmulation(const DialogEmulation&) = delete;
    DialogEmulation& operator=(const DialogEmulation&) = delete;

    const DialogTemplate& Template() const { return m_tmpl; }
    HWND Owner() const { return m_owner; }

    // ---- Controls, in template (= tab) order ----
    // The first push button marked BS_DEFPUSHBUTTON becomes the default one.
    void AddControl(const ControlTemplate& control, HWND window);
    const std::vector<Control>& Controls() const { return m_controls; }
    // nullptr for id 0 and for an id without control.
    HWND ControlWindow(int id) const;
    // The first enabled WS_TABSTOP control; nullptr if none.
    const Control* FirstTabStop(const IsEnabled& enabled) const;
    // The next (forward) or previous enabled tab stop after control `from`,
    // wrapping around; from the start when `from` is no control here.
    const Control* NextTabStop(int from, bool forward, const IsEnabled& enabled) const;

    // Focus and default button, for a backend that has no widgets to ask.
    int focusId = 0;
    int defaultId = 0;

    // ---- The modal run ----
    // Sets the dialog's m_hWnd to `self` and delivers WM_INITDIALOG; returns
    // the control to focus first (nullptr: the dialog set the focus itself,
    // or there is no enabled tab stop).
    const Control* Open(HWND self, const IsEnabled& enabled);
    void End(INT_PTR result);
    bool Ended() const { return m_ended; }
    INT_PTR Result() const { return m_result; }
    // After the run: the dialog's m_hWnd is cleared and nothing more is delivered.
    void Close();

    // ---- Messages to the dialog ----
    // Through the dialog's WindowProc; 0 once closed.
    LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam);
    // What the user does: a push button clicked (`from` its window; nullptr
    // for Enter, Escape), a system-menu item or the close box. Nothing while
    // the dialog is held.
    void Command(int id, HWND from = nullptr);
    void SystemCommand(UINT_PTR command);
    // Held: a handler's long work runs (Backend::RunHeld); the user's
    // commands are refused meanwhile.
    void SetHeld(bool held) { m_held = held; }
    bool Held() const { return m_held; }
    // The dialog manager's default: SC_CLOSE delivers WM_CLOSE, WM_CLOSE
    // delivers the IDCANCEL command; anything else is the backend's.
    void DefaultProc(UINT message, WPARAM wParam);

    // ---- System menu ----
    // Whether the template asks for one (WS_SYSMENU); `revert` drops the items.
    bool SystemMenu(BOOL revert);
    void AppendMenuItem(UINT flags, UINT_PTR id, const char* text);
    const std::vector<MenuItem>& Menu() const { return m_menu; }

    // ---- Icons ----
    static bool IsIconSize(WPARAM which) { return which == ICON_BIG || which == ICON_SMALL; }
    // The icon of slot ICON_BIG or ICON_SMALL; nullptr for another slot.
    HICON Icon(WPARAM which) const { return IsIconSize(which) ? m_icons[which] : nullptr; }
    // Sets a slot (IsIconSize) and returns its previous icon.
    HICON SetIcon(WPARAM which, HICON icon);

private:
    CDialog* m_dialog;
    const DialogTemplate& m_tmpl;
    HWND m_owner;
    std::vector<Control> m_controls;
    std::vector<MenuItem> m_menu;
    HICON m_icons[2] = {nullptr, nullptr};   // ICON_SMALL, ICON_BIG
    bool m_ended = false;
    INT_PTR m_result = 0;
    bool m_held = false;
};

// The metrics every emulating backend gives: icons of 32 and 16 pixels, the
// screen of the size given; 0 for any other index.
int EmulatedSystemMetric(int index, int screenCx, int screenCy);

}  // namespace ui
