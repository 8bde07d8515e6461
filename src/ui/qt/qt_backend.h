// The Qt 6 Widgets backend of the dialog framework. Dialogs are QDialogs
// built from the layout data, with dialog units converted from the metrics
// of the desktop's UI font as Windows converts them from the dialog font.
// The items that a dialog appends to its system menu appear in its context
// menu (right-click, the Menu key, Shift+F10) and arrive as WM_SYSCOMMAND.
#pragma once

#include "ui/backend.h"
#include "ui/qt/qt_key_filter.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QWidget;

namespace ui {

class QtMessageBox;

// Pixels per dialog unit: x = du * avgCharWidth / 4, y = du * charHeight / 8,
// rounded as Windows' MulDiv rounds.
struct DialogUnits {
    int avgCharWidth;
    int charHeight;

    static DialogUnits FromFont(const QFont& font);
    int X(int du) const;
    int Y(int du) const;
    QRect Rect(int x, int y, int cx, int cy) const;
};

class QtBackend final : public Backend {
public:
    QtBackend();
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // ---- Dialogs: a QDialog each, run by QDialog::exec ----
    INT_PTR RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) override;
    void EndModal(HWND dialog, INT_PTR result) override;
    // The font dialogs use: the desktop's UI font.
    QFont DialogFont() const;
    HWND GetControl(HWND dialog, int id) override;
    // The widget behind a window handle of this backend; nullptr if none.
    QWidget* Widget(HWND window) const;
    // Disabling the control that has the focus leaves the focus with the
    // dialog itself, as the Win32 dialog manager does, rather than moving it
    // on to the next control.
    BOOL Enable(HWND window, BOOL enable) override;
    // A label's accessible name follows its text; screen readers hear the change.
    BOOL SetText(HWND window, const char* text) override;
    // The work runs on a thread of its own (qt_held_run.h).
    void RunHeld(HWND dialog, const char* reason, const std::function<void()>& work) override;
    void CallOnUiThread(const std::function<void()>& call, bool wait) override;
    BOOL IsIconic(HWND window) override;
    BOOL GetClientRect(HWND window, RECT* rect) override;
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Minimise and restore are the window's; the rest is the emulation's.
    LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The items appear in the dialog's context menu.
    HMENU GetSystemMenu(HWND window, BOOL revert) override;
    BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) override;

    // ---- Painting: QPainter on the dialog during its paint event ----
    BOOL UpdateWindow(HWND window) override;
    HDC BeginPaint(HWND window) override;
    void EndPaint(HWND window, HDC dc) override;
    HICON LoadIconResource(UINT id) override;
    BOOL DrawIcon(HDC dc, int x, int y, HICON icon) override;
    // Called after every paint of a dialog. While there is no spare message
    // box, it schedules for when the tool is idle the making of one owned by
    // that dialog, native window and all, which the dialog's boxes reuse.
    void DialogPainted(QWidget* dialog);

    // ---- Message boxes ----
    // The box is an alert to screen readers and sounds the desktop's bell.
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    // The icon a message box of `type` shows; null for none.
    QPixmap BoxIconPixmap(UINT type);

    // ---- The application ----
    // The override cursor of QApplication.
    void SetBusyCursor(BOOL busy) override;
    // The primary screen's size.
    int SystemMetric(int index) override;
    // Requests come through the lock folder's socket (platform.h); the main
    // dialog and what is open over it are raised and activated.
    void AcceptActivationRequests(const char* title) override;
    void ActivateRunningCopy(const char* title) override;

    struct Icon;
    class DialogWindow;

private:
    struct PaintContext;

    DialogWindow* DialogOf(HWND window) const;
    // The top-level window of a handle's widget; nullptr if none.
    QWidget* TopLevel(HWND window) const;
    DialogWindow* NewDialogWindow(CDialog* dialog, const DialogTemplate& tmpl, HWND owner, QWidget* ownerWidget);
    void AddControls(DialogWindow* window, const DialogTemplate& tmpl);
    void NameFrames(DialogWindow* window);
    QWidget* NewControl(DialogWindow* window, const ControlTemplate& control, const QRect& rect);
    void ShowAndRun(DialogWindow* window, QWidget* ownerWidget, QWidget* initialFocus);
    void BringToFront();
    const Icon* IconOf(HICON icon) const;

    std::map<UINT, std::unique_ptr<Icon>> m_icons;
    std::unique_ptr<PaintContext> m_paint;
    bool m_busyCursor = false;
    std::map<int, QPixmap> m_boxIcons;   // by QStyle::StandardPixmap
    bool m_warmUpScheduled = false;
    QPointer<QtMessageBox> m_spareBox;   // a child of its owner, hidden when not in use
    bool m_spareBoxInUse = false;
    QtKeyFilter m_keys;
    bool m_holding = false;   // in RunHeld
    std::string m_activationTitle;
    int m_activationFd = -1;
    std::unique_ptr<QSocketNotifier> m_activationNotifier;
};

}  // namespace ui
