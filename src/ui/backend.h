// The seam between the dialog framework (ui/framework.h) and the window
// system. The executable installs one backend before the application
// starts: Qt Widgets on Linux, Win32 on Windows, the headless recorder in
// tests. Application code never calls a backend itself. Every call below
// must be implemented unless it is marked optional; a backend without
// native dialogs keeps each dialog's state in a DialogEmulation
// (ui/dialog_emulation.h). doc/porting-a-backend.md tells how to add one.
//
// Throughout: in every window of the backend a key held down is one press
// (the auto-repeat of Enter, Space and Escape presses no button), and while
// a handler runs the backend dispatches nothing to the dialog; only a
// message box or a nested dialog runs its own loop, and RunHeld keeps the
// dialog alive without letting input through.
#pragma once

#include "ui/resource_format.h"
#include "ui/user_types.h"

#include <functional>
#include <string>

class CDialog;

namespace ui {

class Backend {
public:
    virtual ~Backend() = default;

    // ---- Dialogs ----

    // Builds a window from `tmpl` (controls in tab order, dialog units
    // converted from the dialog font's metrics; the Win32 backend uses the
    // executable's template resource of the same id), sets dialog->m_hWnd to
    // it and delivers WM_INITDIALOG through dialog->WindowProc before the
    // window is shown. If that returns nonzero, the first enabled WS_TABSTOP
    // control gets the focus. Centres the window (over `owner` if there is
    // one, else in the work area), shows it, disables `owner` while it runs
    // and dispatches events until EndModal is called for it; then destroys
    // the window, sets m_hWnd to nullptr, re-enables `owner` and returns the
    // result. Returns -1 when the window cannot be made. Calls nest: a
    // handler may run another dialog. What the dialog receives through
    // WindowProc:
    //   a push button clicked (mouse, Space, Enter on the default button):
    //     WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), lParam = the button's HWND;
    //   Escape: WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0;
    //   a system-menu item or the close box: WM_SYSCOMMAND, the item's
    //     command (SC_CLOSE for the close box), 0;
    //   painting: WM_PAINT, 0, 0.
    virtual INT_PTR RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) = 0;

    // Ends that dialog's modal run with `result` once the current handler
    // has returned. A handle that is no open dialog: nothing.
    virtual void EndModal(HWND dialog, INT_PTR result) = 0;

    // The control `id` of the dialog; nullptr if none.
    virtual HWND GetControl(HWND dialog, int id) = 0;

    // Enables or disables a dialog or control; returns TRUE if it was
    // disabled before, FALSE if it was enabled or there is no such window.
    virtual BOOL Enable(HWND window, BOOL enable) = 0;

    // TRUE when the dialog is minimised.
    virtual BOOL IsIconic(HWND window) = 0;

    // The client area in pixels, origin 0, 0; FALSE when there is no such
    // window or `rect` is nullptr.
    virtual BOOL GetClientRect(HWND window, RECT* rect) = 0;

    // Messages the backend answers itself:
    //   WM_NEXTDLGCTL: lParam nonzero: focus the control wParam (an HWND) and
    //     make it the default push button if it is a push button; lParam 0:
    //     focus the next (wParam 0) or previous enabled tab stop.
    //   WM_SETICON: wParam ICON_BIG or ICON_SMALL, lParam an HICON; returns
    //     the previous icon of that size.
    //   WM_ICONERASEBKGND: wParam an HDC from BeginPaint; erases the
    //     background.
    // Any other message goes to the window's WindowProc (framework windows)
    // and its result is returned; 0 for other windows.
    virtual LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // The platform's handling of a message the window's map did not handle:
    // WM_SYSCOMMAND SC_CLOSE delivers WM_CLOSE through WindowProc, and
    // WM_CLOSE delivers WM_COMMAND IDCANCEL; other system commands do what
    // the platform does with them (move, minimise ...), unknown ones
    // nothing. WM_PAINT paints the dialog and its controls as usual.
    // Everything returns 0. (A Win32 backend may answer "not handled" to its
    // dialog procedure instead of calling DefDlgProc itself.)
    virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Sets the text of a control ("\n" breaks lines); a static control
    // that changes its text is announced to screen readers. FALSE when
    // there is no such window.
    virtual BOOL SetText(HWND window, const char* text) = 0;

    // ---- Long work in a handler ----

    // Runs `work` and returns once it has returned. Meanwhile the dialog
    // stays alive: it is painted, can be activated and answers the window
    // system's liveness checks (the window manager's ping, WM_NULL), while
    // nothing the user does reaches it or its controls (keys, mouse, the
    // close box, system-menu commands, WM_CLOSE and WM_COMMAND from outside).
    // The session does not end meanwhile where the platform lets a program
    // refuse it (`reason`, in the user's words, says why; Windows shows it);
    // an end of the session that goes on all the same requests an
    // interruption (platform/interruption.h) and is held up until `work`
    // has returned, where the platform lets a program do that. `work` may
    // run on another thread; from there it reaches windows only through
    // CallOnUiThread. Calls do not nest.
    // Optional; the default runs `work` here, dispatching nothing meanwhile.
    virtual void RunHeld(HWND /*dialog*/, const char* /*reason*/, const std::function<void()>& work) { work(); }

    // Runs `call` on the user-interface thread: here and now when called
    // there; from the work of RunHeld by its loop, and returns after it
    // (`wait`) or at once. A box or a dialog opened by `call` runs as usual.
    // Optional; the default calls it here.
    virtual void CallOnUiThread(const std::function<void()>& call, bool /*wait*/) { call(); }

    // ---- System menu ----

    // The dialog's system menu; nullptr if it has none (no WS_SYSMENU).
    // `revert` drops the items appended so far (the Win32 backend then
    // returns nullptr, as the platform does). Off Windows, where window
    // managers have no extensible system menu, the items appear in the
    // dialog's context menu.
    virtual HMENU GetSystemMenu(HWND window, BOOL revert) = 0;

    // Appends MF_SEPARATOR, or MF_STRING with command `id` and `text`;
    // choosing the item delivers WM_SYSCOMMAND with that id. FALSE for a
    // menu that is not one of GetSystemMenu.
    virtual BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) = 0;

    // ---- Painting ----

    // Paints what is invalid of the window (a dialog or a control) now and
    // on screen, dispatching no message and letting no input through; FALSE
    // when there is no such window.
    virtual BOOL UpdateWindow(HWND window) = 0;

    // A device context valid only inside a WM_PAINT handler of the window;
    // nullptr elsewhere.
    virtual HDC BeginPaint(HWND window) = 0;
    // Ends what BeginPaint began; a dc of no BeginPaint: nothing.
    virtual void EndPaint(HWND window, HDC dc) = 0;

    // The icon of that id from ui::Resources(), nullptr if none; the same
    // handle for every call with that id, living until the backend goes.
    virtual HICON LoadIconResource(UINT id) = 0;

    // Draws the icon's large image with its top-left corner at x, y of the
    // client area; FALSE without a valid dc or icon.
    virtual BOOL DrawIcon(HDC dc, int x, int y, HICON icon) = 0;

    // ---- Message boxes ----

    // A modal box ("\n" breaks lines) with an OK button and, for
    // MB_ICONEXCLAMATION, the warning icon; owned by `owner` (disabled
    // meanwhile) or by no window. Returns IDOK. The box takes Enter, Space
    // and Escape only from a press that began after it was shown: input
    // queued before it is dropped, and a key already down then neither
    // closes it nor, by its release, does anything in it.
    virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;

    // ---- The application ----

    // Shows the busy cursor (TRUE) or the normal one (FALSE) over the
    // application's windows, at once, without a message loop running. The
    // framework balances the calls.
    virtual void SetBusyCursor(BOOL busy) = 0;

    // At least SM_CXICON, SM_CYICON (32 on every backend unless the platform
    // says otherwise), SM_CXSCREEN, SM_CYSCREEN; 0 for an index it does not
    // know.
    virtual int SystemMetric(int index) = 0;

    // The text of string `id`, empty if there is none.
    // Optional; the default reads ui::Resources() (the Win32 backend reads
    // the string table of the executable).
    virtual std::string LoadStringResource(UINT id) {
        const StringResource* entry = Resources().FindString(id);
        return entry != nullptr && entry->text != nullptr ? entry->text : "";
    }

    // Called once by the copy that holds the single-instance lock `title`:
    // from then on a request of a second copy brings this copy's main dialog
    // (and a box or dialog open over it) to the front, once the thread
    // dispatches messages again. Win32: allows the next copy to set the
    // foreground window.
    // Optional; the default does nothing.
    virtual void AcceptActivationRequests(const char* /*title*/) {}

    // Called by a second copy before it ends: asks the holder of lock
    // `title` to come to the front, without waiting and without a message.
    // Win32: the main dialog found by its caption `title` (or what is open
    // over it) becomes the foreground window.
    // Optional; the default does nothing.
    virtual void ActivateRunningCopy(const char* /*title*/) {}
};

// The installed backend. Using the framework with none installed aborts.
Backend& GetBackend();
// Installs a backend (nullptr: none); returns the previous one.
Backend* SetBackend(Backend* backend);

}  // namespace ui
