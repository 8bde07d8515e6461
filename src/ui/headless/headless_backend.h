// A backend without a window system, for tests: it keeps the state of every
// window, records what is shown as readable lines, answers every message
// box with IDOK at once and plays a script of user actions whenever a
// dialog waits for input.
//
// Lines (each also passed to the sink, if one is set):
//   "dialog IDD_MAIN_DIALOG open", "dialog IDD_MAIN_DIALOG end 0"
//   "box IDS_SUCCESS \"Result\" 0x30 owner=IDD_MAIN_DIALOG"
//     (the text by its string id when the table has it, else quoted;
//     owner=none for a box without owner)
//   "enable IDD_MAIN_DIALOG/1000 0", "focus IDD_MAIN_DIALOG/1000 default"
//   "update IDD_MAIN_DIALOG/1000 disabled" (painted at once, in that state)
//   "text IDD_MAIN_DIALOG/1002 \"Reading the colour sensor... 3 s\""
//   "cursor busy", "cursor normal"
//   "menu IDD_MAIN_DIALOG separator", "menu IDD_MAIN_DIALOG 0x0010 &About..."
//   "icon IDD_MAIN_DIALOG big IDR_MAINFRAME", "erase IDD_MAIN_DIALOG"
//   "draw IDR_MAINFRAME at -5,2", "default IDD_MAIN_DIALOG syscommand 0x0020"
//   "click IDD_MAIN_DIALOG/1000 ignored: disabled", "script ended in IDD_ABOUTBOX"
#pragma once

#include "ui/backend.h"
#include "ui/dialog_emulation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class HeadlessBackend final : public Backend {
public:
    // A user action, run against the innermost open dialog.
    using Action = std::function<void(HeadlessBackend& backend, HWND dialog)>;

    struct BoxRecord {
        HWND owner;
        std::string ownerName;   // the owner's template name, "none" without owner
        std::string text;
        std::string textName;    // the string's id name, empty if not in the table
        std::string caption;
        UINT type;
    };

    using MenuItem = ui::MenuItem;

    struct DrawRecord {
        int x;
        int y;
        HICON icon;
    };

    HeadlessBackend();
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    // ---- Script ----
    void Queue(Action action);
    // Clicks the control (ignored, and logged, when it is absent or disabled).
    void QueueClick(int controlId);
    // Enter: clicks the default push button.
    void QueueEnter();
    // Escape: WM_COMMAND IDCANCEL.
    void QueueEscape();
    // A system-menu choice or the close box (SC_CLOSE).
    void QueueSysCommand(UINT command);
    // The platform asks the dialog to paint.
    void QueuePaint();
    // When the script runs out inside a dialog, it is cancelled as by Escape.

    // ---- Environment ----
    void SetIconic(bool iconic) { m_iconic = iconic; }
    // Client size of every dialog in pixels (default: the template size at
    // 1.5 x 1.625 pixels per dialog unit).
    void SetClientSize(LONG cx, LONG cy);
    void SetSystemMenuAvailable(bool available) { m_systemMenuAvailable = available; }
    // RunModal fails (-1) as when the window cannot be made.
    void SetFailWindowCreation(bool fail) { m_failCreation = fail; }
    // Called while each message box is open, before it is answered.
    void SetBoxObserver(std::function<void(const BoxRecord&)> observer) {
        m_boxObserver = std::move(observer);
    }

    // ---- Records ----
    const std::vector<std::string>& Log() const { return m_log; }
    void SetSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }
    const std::vector<BoxRecord>& Boxes() const { return m_boxes; }
    const std::vector<DrawRecord>& Draws() const { return m_draws; }
    // Template ids of the dialogs run so far, in the order they opened.
    const std::vector<UINT>& DialogsRun() const { return m_dialogsRun; }

    // ---- State of an open dialog ----
    bool IsControlEnabled(HWND dialog, int id) const;
    // The control's text: the last SetText, else its template's.
    std::string ControlText(HWND dialog, int id) const;
    int FocusedControlId(HWND dialog) const;   // 0: none
    int DefaultButtonId(HWND dialog) const;    // 0: none
    std::vector<MenuItem> SystemMenuItems(HWND dialog) const;
    HICON WindowIcon(HWND dialog, int which) const;   // ICON_BIG or ICON_SMALL
    bool IsWindowEnabled(HWND window) const;
    bool BusyCursor() const { return m_busyCursor; }
    HWND OwnerOf(HWND dialog) const;
    const char* IconName(HICON icon) const;

    // ---- Backend ----
    INT_PTR RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) override;
    void EndModal(HWND dialog, INT_PTR result) override;
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetControl(HWND dialog, int id) override;
    BOOL Enable(HWND window, BOOL enable) override;
    BOOL UpdateWindow(HWND window) override;
    BOOL SetText(HWND window, const char* text) override;
    void SetBusyCursor(BOOL busy) override;
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HMENU GetSystemMenu(HWND window, BOOL revert) override;
    BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) override;
    // Recorded as "activation accepted TITLE" and "activate TITLE".
    void AcceptActivationRequests(const char* title) override;
    void ActivateRunningCopy(const char* title) override;
    HICON LoadIconResource(UINT id) override;
    BOOL IsIconic(HWND window) override;
    BOOL GetClientRect(HWND window, RECT* rect) override;
    int SystemMetric(int index) override;
    HDC BeginPaint(HWND window) override;
    void EndPaint(HWND window, HDC dc) override;
    BOOL DrawIcon(HDC dc, int x, int y, HICON icon) override;

private:
    struct Window;
    struct Icon;

    Window* Find(HWND handle) const;
    // nullptr for a control or an unknown handle.
    DialogEmulation* EmulationOf(HWND dialog) const;
    Window* ControlOf(Window* dialog, int id) const;
    std::string NameOf(const Window* window) const;
    void Record(std::string line);
    void NextDialogControl(Window* dialog, WPARAM wParam, LPARAM lParam);

    std::vector<std::unique_ptr<Window>> m_windows;   // open dialogs and their controls
    std::vector<std::unique_ptr<Icon>> m_icons;
    std::vector<Action> m_script;
    std::size_t m_next = 0;

    bool m_iconic = false;
    bool m_haveClientSize = false;
    LONG m_clientCx = 0;
    LONG m_clientCy = 0;
    bool m_systemMenuAvailable = true;
    bool m_failCreation = false;
    bool m_busyCursor = false;
    std::function<void(const BoxRecord&)> m_boxObserver;

    std::vector<std::string> m_log;
    std::function<void(const std::string&)> m_sink;
    std::vector<BoxRecord> m_boxes;
    std::vector<DrawRecord> m_draws;
    std::vector<UINT> m_dialogsRun;
    int m_paintDepth = 0;
};

}  // namespace ui
