// The seam between the dialog framework (ui/framework.h) and the window
// system. The executable installs one backend before the application
// starts: Qt Widgets on Linux, Win32 on Windows, the headless recorder in
// tests. Application code never calls a backend itself.
//
// What a backend must do:
//
// RunModal(dialog, tmpl, owner)
//   Build a window from `tmpl` (controls in tab order, dialog units converted
//   from the dialog font's metrics; the Win32 backend uses the executable's
//   template resource of the same id), set dialog->m_hWnd to it, and deliver
//   WM_INITDIALOG through dialog->WindowProc before the window is shown. If
//   that returns nonzero, give the focus to the first WS_TABSTOP control.
//   Centre the window (over `owner` if there is one, else in the work area),
//   show it, disable `owner` while it runs, and dispatch events until
//   EndModal is called for it; then destroy the window, set m_hWnd to
//   nullptr, re-enable `owner` and return the result. Return -1 when the
//   window cannot be made. Calls nest: a handler may run another dialog.
//   Events the dialog receives through WindowProc:
//     a push button clicked (mouse, Space, Enter on the default button):
//       WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), lParam = the button's HWND;
//     Escape: WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0;
//     a system-menu item or the close box: WM_SYSCOMMAND, the item's
//       command (SC_CLOSE for the close box), 0;
//     painting: WM_PAINT, 0, 0.
//   While a handler runs the backend dispatches nothing to the dialog;
//   only a message box or a nested dialog runs its own loop.
//
// EndModal(dialog, result)
//   End that dialog's modal run with `result` once the current handler has
//   returned.
//
// ShowMessageBox(owner, text, caption, type)
//   A modal box ("\n" breaks lines) with an OK button and, for
//   MB_ICONEXCLAMATION, the warning icon; owned by `owner` (disabled
//   meanwhile) or by no window. Returns IDOK. The box takes Enter, Space
//   and Escape only from a press that began after it was shown: input
//   queued before it is dropped, and a key already down then neither
//   closes it nor, by its release, does anything in it.
//
// In every window of the backend a key held down is one press: the
// auto-repeat of Enter, Space and Escape presses no button.
//
// GetControl(dialog, id): the control's window, nullptr if none.
// Enable(window, enable): enable or disable; returns TRUE if it was disabled.
// UpdateWindow(window): paint what is invalid of the window (a dialog or a
//   control) now and on screen, dispatching no message and letting no
//   input through; FALSE when there is no such window.
// SetBusyCursor(busy): show the busy cursor (TRUE) or the normal one
//   (FALSE) over the application's windows, at once, without a message
//   loop running. The framework balances the calls.
//
// Send(window, message, wParam, lParam)
//   WM_NEXTDLGCTL: lParam nonzero: focus the control wParam (an HWND) and
//     make it the default push button if it is a push button; lParam 0:
//     focus the next (wParam 0) or previous tab stop.
//   WM_SETICON: wParam ICON_BIG or ICON_SMALL, lParam an HICON; returns the
//     previous icon of that size.
//   WM_ICONERASEBKGND: wParam an HDC from BeginPaint; erase the background.
//   Any other message goes to the window's WindowProc (framework windows)
//   and its result is returned; 0 for other windows.
//
// DefaultProc(window, message, wParam, lParam)
//   The platform's handling of a message the window's map did not handle:
//   WM_SYSCOMMAND SC_CLOSE delivers WM_CLOSE through WindowProc, and
//   WM_CLOSE delivers WM_COMMAND IDCANCEL; other system commands do what
//   the platform does with them (move, minimise ...), unknown ones nothing.
//   WM_PAINT paints the dialog and its controls as usual. Everything else
//   returns 0. (A Win32 backend may answer "not handled" to its dialog
//   procedure instead of calling DefDlgProc itself.)
//
// GetSystemMenu(window, revert): the window's system menu, nullptr if it
//   has none. AppendMenuItem(menu, flags, id, text): MF_SEPARATOR or
//   MF_STRING with a command id; choosing the item delivers WM_SYSCOMMAND
//   with that id. Off Windows, where window managers have no extensible
//   system menu, the items appear in the dialog's context menu.
//
// AcceptActivationRequests(title): called once by the copy that holds the
//   single-instance lock `title`: from then on a request of a second copy
//   brings this copy's main dialog (and a box or dialog open over it) to
//   the front, once the thread dispatches messages again. Win32: allows
//   the next copy to set the foreground window. Default: nothing.
// ActivateRunningCopy(title): called by a second copy before it ends: asks
//   the holder of lock `title` to come to the front, without waiting and
//   without a message. Win32: the main dialog found by its caption `title`
//   (or what is open over it) becomes the foreground window. Default:
//   nothing.
//
// LoadIconResource(id): the icon of that id from ui::Resources(), nullptr
//   if none; the handle lives until the backend goes.
// LoadStringResource(id): the text of string `id`, empty if there is none.
//   The default reads ui::Resources(); the Win32 backend reads the string
//   table of the executable.
// IsIconic(window): TRUE when minimised.
// GetClientRect(window, rect): the client area in pixels, origin 0, 0.
// SystemMetric(index): at least SM_CXICON, SM_CYICON (32 on every backend
//   unless the platform says otherwise), SM_CXSCREEN, SM_CYSCREEN.
// BeginPaint(window) / EndPaint(window, dc): a device context valid only
//   inside a WM_PAINT handler. DrawIcon(dc, x, y, icon): draw the large image
//   with its top-left corner at x, y of the client area.
#pragma once

#include "ui/resource_format.h"
#include "ui/user_types.h"

#include <string>

class CDialog;

namespace ui {

class Backend {
public:
    virtual ~Backend() = default;

    virtual INT_PTR RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) = 0;
    virtual void EndModal(HWND dialog, INT_PTR result) = 0;
    virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;

    virtual HWND GetControl(HWND dialog, int id) = 0;
    virtual BOOL Enable(HWND window, BOOL enable) = 0;
    virtual BOOL UpdateWindow(HWND window) = 0;
    virtual void SetBusyCursor(BOOL busy) = 0;
    virtual LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    virtual HMENU GetSystemMenu(HWND window, BOOL revert) = 0;
    virtual BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) = 0;

    virtual void AcceptActivationRequests(const char* /*title*/) {}
    virtual void ActivateRunningCopy(const char* /*title*/) {}

    virtual HICON LoadIconResource(UINT id) = 0;
    virtual std::string LoadStringResource(UINT id) {
        const StringResource* entry = Resources().FindString(id);
        return entry != nullptr && entry->text != nullptr ? entry->text : "";
    }
    virtual BOOL IsIconic(HWND window) = 0;
    virtual BOOL GetClientRect(HWND window, RECT* rect) = 0;
    virtual int SystemMetric(int index) = 0;
    virtual HDC BeginPaint(HWND window) = 0;
    virtual void EndPaint(HWND window, HDC dc) = 0;
    virtual BOOL DrawIcon(HDC dc, int x, int y, HICON icon) = 0;
};

// The installed backend. Using the framework with none installed aborts.
Backend& GetBackend();
// Installs a backend (nullptr: none); returns the previous one.
Backend* SetBackend(Backend* backend);

}  // namespace ui
