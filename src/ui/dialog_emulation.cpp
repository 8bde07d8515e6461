/*
 * Keeps the state of one emulated dialog and turns user actions into messages for its WindowProc.
 * A backend adds the controls, calls Open, runs its own event loop until Ended, and then calls
 * Close. Messages go through Deliver, which stops at Close; user actions go through Command and
 * SystemCommand first, which also refuse them while the dialog is held. Enabled state stays with
 * the backend and is asked for through a callback.
 */
#include "ui/dialog_emulation.h"

#include "ui/framework.h"

namespace ui {

namespace {

bool IsEnabledTabStop(const DialogEmulation::Control& control, const DialogEmulation::IsEnabled& enabled) {
    return (control.tmpl->style & WS_TABSTOP) != 0 && enabled(control.window);
}

}  // namespace

// The template is kept by reference, so it has to outlive this object.
DialogEmulation::DialogEmulation(CDialog* dialog, const DialogTemplate& tmpl, HWND owner)
    : m_dialog(dialog), m_tmpl(tmpl), m_owner(owner) {}

void DialogEmulation::AddControl(const ControlTemplate& control, HWND window) {
    // Keeps the address of `control`, so the caller's template must stay in place as long as the
    // list is used. The order of these calls is the tab order.
    m_controls.push_back(Control{control.id, window, &control});
    // 0 means no default button yet, so a second button with BS_DEFPUSHBUTTON does not replace the
    // first.
    if (control.kind == ControlKind::PushButton && (control.style & BS_DEFPUSHBUTTON) != 0 && defaultId == 0) {
        defaultId = control.id;
    }
}

HWND DialogEmulation::ControlWindow(int id) const {
    if (id == 0) {
        return nullptr;
    }
    for (const Control& control : m_controls) {
        if (control.id == id) {
            return control.window;
        }
    }
    return nullptr;
}

const DialogEmulation::Control* DialogEmulation::FirstTabStop(const IsEnabled& enabled) const {
    for (const Control& control : m_controls) {
        if (IsEnabledTabStop(control, enabled)) {
            return &control;
        }
    }
    return nullptr;
}

const DialogEmulation::Control* DialogEmulation::NextTabStop(int from, bool forward,
                                                             const IsEnabled& enabled) const {
    const std::size_t n = m_controls.size();
    // Without this, n - 1 would wrap around and % n would divide by zero.
    if (n == 0) {
        return nullptr;
    }
    std::size_t at = 0;
    while (at < n && m_controls[at].id != from) ++at;
    // With three controls and an unknown `from`, forward starts at 2 and first tries 0; backward
    // starts at 0 and first tries 2.
    if (at == n) {
        // No such control: the walk starts before the first (forward) or
        // after the last (backward).
        at = forward ? n - 1 : 0;
    }
    // The last step comes back to `from` itself, so a sole enabled tab stop is its own neighbour.
    for (std::size_t step = 1; step <= n; ++step) {
        // Adding n before subtracting keeps the unsigned index from going below zero: back from 0
        // of 3 is (0 + 3 - 1) % 3 = 2.
        const std::size_t i = forward ? (at + step) % n : (at + n - step % n) % n;
        if (IsEnabledTabStop(m_controls[i], enabled)) {
            return &m_controls[i];
        }
    }
    return nullptr;
}

const DialogEmulation::Control* DialogEmulation::Open(HWND self, const IsEnabled& enabled) {
    // Set before WM_INITDIALOG is delivered, so the dialog's handler already has a window to work
    // with.
    m_dialog->m_hWnd = self;
    if (Deliver(WM_INITDIALOG, 0, 0) == 0) {
        return nullptr;
    }
    return FirstTabStop(enabled);
}

// Only records the end: the backend's loop has to look at Ended, messages can still be delivered
// until Close, and a second call replaces the result.
void DialogEmulation::End(INT_PTR result) {
    m_ended = true;
    m_result = result;
}

void DialogEmulation::Close() {
    // A second Close does nothing, and m_hWnd is not touched again once the dialog is let go.
    if (m_dialog != nullptr) {
        m_dialog->m_hWnd = nullptr;
        m_dialog = nullptr;
    }
}

LRESULT DialogEmulation::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_dialog != nullptr ? m_dialog->WindowProc(message, wParam, lParam) : 0;
}

void DialogEmulation::Command(int id, HWND from) {
    // The hold is tested here and not in Deliver, so painting and other messages still reach a
    // held dialog.
    if (m_held) {
        return;
    }
    Deliver(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(from));
}

void DialogEmulation::SystemCommand(UINT_PTR command) {
    if (!m_held) {
        Deliver(WM_SYSCOMMAND, command, 0);
    }
}

void DialogEmulation::DefaultProc(UINT message, WPARAM wParam) {
    // The system uses the low four bits of a system command itself, so they are masked off: 0xF063
    // still counts as SC_CLOSE, 0xF060.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_CLOSE) {
        Deliver(WM_CLOSE, 0, 0);
    } else if (message == WM_CLOSE) {
        // Goes through Command, so a WM_CLOSE that arrives while the dialog is held ends here
        // without cancelling it.
        Command(IDCANCEL);
    }
}

bool DialogEmulation::SystemMenu(BOOL revert) {
    if ((m_tmpl.style & WS_SYSMENU) == 0) {
        return false;
    }
    if (revert) {
        m_menu.clear();
    }
    return true;
}

void DialogEmulation::AppendMenuItem(UINT flags, UINT_PTR id, const char* text) {
    const bool separator = (flags & MF_SEPARATOR) != 0;
    // A null text becomes an empty one, as a std::string cannot be built from a null pointer.
    m_menu.push_back(MenuItem{flags, separator ? 0 : id, separator || text == nullptr ? "" : text});
}

HICON DialogEmulation::SetIcon(WPARAM which, HICON icon) {
    // The value is used as an index into the two slots, so any other one has to be turned away
    // first.
    if (!IsIconSize(which)) {
        return nullptr;
    }
    HICON previous = m_icons[which];
    m_icons[which] = icon;
    return previous;
}

int EmulatedSystemMetric(int index, int screenCx, int screenCy) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSCREEN:
        return screenCx;
    case SM_CYSCREEN:
        return screenCy;
    default:
        return 0;
    }
}

}  // namespace ui
