// The Win32 backend of the dialog framework: modal dialogs from the
// executable's template resources, its string table, message boxes, the
// system menu, window icons and painting, all through the real
// user-interface calls. Texts go through the wide calls (the framework's
// are UTF-8), and the resources are those of the user's UI language,
// picked explicitly by language id.
#pragma once

#include "ui/backend.h"
#include "ui/win32/win32_key_gate.h"
#include "ui/win32/win32_live_region.h"

#include <map>
#include <string>
#include <vector>

namespace ui::win32 {

class Win32Backend : public Backend {
public:
    // `instance`: the module whose resources hold the dialog templates, the
    // string table and the icons.
    // The language is chosen here (ui/language.h), from the user's default
    // UI language and then the thread's preferred UI languages.
    explicit Win32Backend(HINSTANCE instance);

    // The language id of the resources in use.
    WORD LanguageId() const { return m_langId; }

    INT_PTR RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) override;
    void EndModal(HWND dialog, INT_PTR result) override;
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;

    HWND GetControl(HWND dialog, int id) override;
    BOOL Enable(HWND window, BOOL enable) override;
    BOOL UpdateWindow(HWND window) override;
    // A static control's change is a live region's: screen readers read it.
    BOOL SetText(HWND window, const char* text) override;
    // The work runs on a thread of its own (win32_held_run.h).
    void RunHeld(HWND dialog, const char* reason, const std::function<void()>& work) override;
    void CallOnUiThread(const std::function<void()>& call, bool wait) override;
    void SetBusyCursor(BOOL busy) override;
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HMENU GetSystemMenu(HWND window, BOOL revert) override;
    BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) override;

    void ActivateRunningCopy(const char* title) override;
    HICON LoadIconResource(UINT id) override;
    std::string LoadStringResource(UINT id) override;
    BOOL IsIconic(HWND window) override;
    BOOL GetClientRect(HWND window, RECT* rect) override;
    int SystemMetric(int index) override;
    HDC BeginPaint(HWND window) override;
    void EndPaint(HWND window, HDC dc) override;
    BOOL DrawIcon(HDC dc, int x, int y, HICON icon) override;

private:
    struct ModalRun {
        Win32Backend* backend;
        CDialog* dialog;
        HWND owner;
    };
    // A message on its way through the dialog's WindowProc. When the
    // framework asks for the default handling, the dialog procedure answers
    // "not handled" and the dialog manager does it.
    struct Delivery {
        HWND window;
        UINT message;
        bool defaulted;
    };

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Deliver(const ModalRun& run, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // What a held dialog answers itself: the user's commands sent to it
    // are refused, the cursor stays busy. False: deliver as usual.
    bool AnswerHeld(HWND window, UINT message, WPARAM wParam, INT_PTR* result);

    // The resource `name` of `type` in the language in use; English when
    // that language has none. Locked, it lives as long as the module.
    const void* FindLocalResource(LPCWSTR type, LPCWSTR name, DWORD* size) const;

    HINSTANCE m_instance;
    WORD m_langId;
    KeyGateHook m_keys;   // on the thread that makes the backend, the user-interface thread
    LiveRegions m_liveRegions;
    std::vector<Delivery> m_deliveries;
    std::map<HWND, PAINTSTRUCT> m_paints;
    HWND m_held = nullptr;   // the dialog in RunHeld
    bool m_busyCursor = false;
};

// Places a dialog centred over its owner, or in the work area when it has
// none (or the owner is hidden or minimised), kept inside the work area.
void CentreDialog(HWND dialog, HWND owner);

}  // namespace ui::win32
