#include "ui/win32/win32_backend.h"

#include "ui/framework.h"
#include "ui/language.h"
#include "platform/interruption.h"
#include "ui/win32/win32_held_run.h"

#include <vector>

namespace ui::win32 {

namespace {

// Messages whose result a dialog procedure returns itself rather than
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return true;
    default:
        return false;
    }
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

bool IsIconControl(HWND control) {
    char name[16];
    return ::GetClassNameA(control, name, sizeof name) > 0 && ::lstrcmpiA(name, "Static") == 0 &&
           (::GetWindowLongPtrA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// An icon control takes the size of the icon drawn for the DPI, and with a
// narrow dialog font that can reach under the controls after it (the About
// box at 200 % under some fonts): those are clipped by it instead of
// painting their background over it. (A window region would not do: static
// controls draw through their parent's DC.)
void KeepIconsUncovered(HWND dialog) {
    for (HWND icon = ::GetWindow(dialog, GW_CHILD); icon != nullptr; icon = ::GetWindow(icon, GW_HWNDNEXT)) {
        if (!IsIconControl(icon)) {
            continue;
        }
        RECT iconRect{};
        ::GetWindowRect(icon, &iconRect);
        for (HWND below = ::GetWindow(icon, GW_HWNDNEXT); below != nullptr; below = ::GetWindow(below, GW_HWNDNEXT)) {
            RECT belowRect{}, common{};
            ::GetWindowRect(below, &belowRect);
            if (::IntersectRect(&common, &iconRect, &belowRect)) {
                ::SetWindowLongPtrA(below, GWL_STYLE, ::GetWindowLongPtrA(below, GWL_STYLE) | WS_CLIPSIBLINGS);
            }
        }
    }
}

std::wstring Wide(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') {
        return std::wstring();
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &text[0], length);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return std::string();
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

std::string LocaleName(LANGID language) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = ::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    return length > 1 ? Utf8(name, length - 1) : std::string();
}

// The user's UI languages, most wanted first: the user's default UI
// language, then the thread's preferred ones ("de-DE"...).
std::vector<std::string> PreferredUiLanguages() {
    std::vector<std::string> languages;
    const std::string user = LocaleName(::GetUserDefaultUILanguage());
    if (!user.empty()) {
        languages.push_back(user);
    }
    ULONG count = 0;
    ULONG size = 0;
    if (::GetThreadPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::vector<wchar_t> names(size);
        if (::GetThreadPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            for (const wchar_t* name = names.data(); *name != L'\0'; name += ::lstrlenW(name) + 1) {
                languages.push_back(Utf8(name, ::lstrlenW(name)));
            }
        }
    }
    return languages;
}

}  // namespace

void CentreDialog(HWND dialog, HWND owner) {
    RECT window{};
    ::GetWindowRect(dialog, &window);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoA(::MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY),
                      &monitor);
    const RECT work = monitor.rcWork;

    RECT area = work;
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    }
    LONG x = area.left + (Width(area) - Width(window)) / 2;
    LONG y = area.top + (Height(area) - Height(window)) / 2;
    if (x + Width(window) > work.right) {
        x = work.right - Width(window);
    }
    if (y + Height(window) > work.bottom) {
        y = work.bottom - Height(window);
    }
    if (x < work.left) {
        x = work.left;
    }
    if (y < work.top) {
        y = work.top;
    }
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Win32Backend::Win32Backend(HINSTANCE instance)
    : m_instance(instance), m_langId(UseLanguageFor(PreferredUiLanguages()).langId) {}

const void* Win32Backend::FindLocalResource(LPCWSTR type, LPCWSTR name, DWORD* size) const {
    // Explicitly by language id: the loader's own choice follows settings
    // that a process cannot rely on (SetThreadUILanguage is not honoured
    // everywhere).
    HRSRC found = ::FindResourceExW(m_instance, type, name, m_langId);
    if (found == nullptr) {
        found = ::FindResourceExW(m_instance, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    }
    HGLOBAL loaded = found != nullptr ? ::LoadResource(m_instance, found) : nullptr;
    if (loaded == nullptr) {
        return nullptr;
    }
    *size = ::SizeofResource(m_instance, found);
    return ::LockResource(loaded);
}

INT_PTR Win32Backend::RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) {
    ModalRun run{this, dialog, owner};
    DWORD size = 0;
    const void* resource = FindLocalResource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(tmpl.id), &size);
    if (resource == nullptr) {
        return -1;
    }
    const INT_PTR result =
        ::DialogBoxIndirectParamW(m_instance, static_cast<LPCDLGTEMPLATEW>(resource), owner,
                                  &Win32Backend::DialogProc, reinterpret_cast<LPARAM>(&run));
    dialog->m_hWnd = nullptr;
    return result;
}

INT_PTR CALLBACK Win32Backend::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const ModalRun* run = nullptr;
    if (message == WM_INITDIALOG) {
        run = reinterpret_cast<const ModalRun*>(lParam);
        ::SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(run));
        run->dialog->m_hWnd = window;
    } else {
        run = reinterpret_cast<const ModalRun*>(::GetWindowLongPtrA(window, DWLP_USER));
    }
    // Messages before WM_INITDIALOG belong to the dialog manager alone.
    if (run == nullptr) {
        return FALSE;
    }
    INT_PTR answer = FALSE;
    if (run->backend->AnswerHeld(window, message, wParam, &answer)) {
        return answer;
    }
    return run->backend->Deliver(*run, window, message, wParam, lParam);
}

INT_PTR Win32Backend::Deliver(const ModalRun& run, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
    m_deliveries.push_back(Delivery{window, message, false});
    const LRESULT result = run.dialog->WindowProc(message, wParam, lParam);
    const bool defaulted = m_deliveries.back().defaulted;
    m_deliveries.pop_back();

    if (message == WM_INITDIALOG) {
        KeepIconsUncovered(window);
        CentreDialog(window, run.owner);
        // Nonzero: the dialog manager focuses the first tab stop.
        return static_cast<INT_PTR>(result);
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, DWLP_USER, 0);
    }
    if (defaulted) {
        return FALSE;
    }
    if (ReturnsResultDirectly(message)) {
        return static_cast<INT_PTR>(result);
    }
    ::SetWindowLongPtrA(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(result));
    return TRUE;
}

bool Win32Backend::AnswerHeld(HWND window, UINT message, WPARAM wParam, INT_PTR* result) {
    if (window != m_held || m_held == nullptr) {
        return false;
    }
    switch (message) {
    case WM_QUERYENDSESSION:
        // The session waits for the run (the block reason says why).
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, FALSE);
        *result = TRUE;
        return true;
    case WM_ENDSESSION:
        // It ends all the same: the run leaves by its safe ending, and the
        // process may be ended once this returns.
        if (wParam != FALSE) {
            platform::RequestInterruption(platform::Interruption::SessionEnd);
            if (HeldRun* run = HeldRun::Current()) {
                run->WaitForWork();
            }
            // A box of the run still open under this message would keep the
            // held run from returning once it does.
            const HWND box = ::GetLastActivePopup(window);
            if (box != window && box != nullptr) {
                ::EndDialog(box, IDOK);
            }
        }
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
        *result = TRUE;
        return true;
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        // Sent from outside; posted ones the held loop drops.
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
        *result = TRUE;
        return true;
    case WM_SETCURSOR:
        if (!m_busyCursor) {
            return false;
        }
        ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        *result = TRUE;
        return true;
    default:
        return false;
    }
}

void Win32Backend::RunHeld(HWND dialog, const char* reason, const std::function<void()>& work) {
    if (dialog == nullptr || m_held != nullptr) {
        work();
        return;
    }
    m_held = dialog;
    // Shown by the system beside the program when the user ends the session
    // meanwhile.
    const bool blocking = reason != nullptr && *reason != '\0' && ::ShutdownBlockReasonCreate(dialog, Wide(reason).c_str());
    struct Release {
        HWND& held;
        bool blocking;
        ~Release() {
            if (blocking) {
                ::ShutdownBlockReasonDestroy(held);
            }
            held = nullptr;
        }
    } release{m_held, blocking};
    HeldRun run(dialog);
    run.Run(work);
}

void Win32Backend::CallOnUiThread(const std::function<void()>& call, bool wait) {
    HeldRun::CallOnUiThread(call, wait);
}

BOOL Win32Backend::SetText(HWND window, const char* text) {
    if (!::SetWindowTextA(window, text != nullptr ? text : "")) {
        return FALSE;
    }
    // Windows 8 and later read a live region's change out; elsewhere the
    // name change that the control sends itself is what there is.
    char name[16];
    if (::GetClassNameA(window, name, sizeof name) > 0 && ::lstrcmpiA(name, "Static") == 0) {
        m_liveRegions.Mark(window);
    }
    ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, OBJID_CLIENT, CHILDID_SELF);
    return TRUE;
}

void Win32Backend::EndModal(HWND dialog, INT_PTR result) { ::EndDialog(dialog, result); }

int Win32Backend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // Input queued while the thread was busy would reach the box once its
    // loop runs: it takes presses from now on.
    m_keys.BoxShown(owner);
    const int result = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
    m_keys.BoxClosed();
    return result;
}

HWND Win32Backend::GetControl(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

BOOL Win32Backend::Enable(HWND window, BOOL enable) { return ::EnableWindow(window, enable); }

BOOL Win32Backend::UpdateWindow(HWND window) { return ::UpdateWindow(window); }

// While busy, no modal loop runs or the dialog is held (AnswerHeld keeps
// WM_SETCURSOR from putting the class cursor back).
void Win32Backend::SetBusyCursor(BOOL busy) {
    m_busyCursor = busy != FALSE;
    ::SetCursor(::LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

LRESULT Win32Backend::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(window, message, wParam, lParam);
}

LRESULT Win32Backend::DefaultProc(HWND window, UINT message, WPARAM, LPARAM) {
    for (auto it = m_deliveries.rbegin(); it != m_deliveries.rend(); ++it) {
        if (it->window == window && it->message == message) {
            it->defaulted = true;
            break;
        }
    }
    return 0;
}

HMENU Win32Backend::GetSystemMenu(HWND window, BOOL revert) { return ::GetSystemMenu(window, revert); }

BOOL Win32Backend::AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    if (text == nullptr) {
        return ::AppendMenuW(menu, flags, id, nullptr);
    }
    return ::AppendMenuW(menu, flags, id, Wide(text).c_str());
}

void Win32Backend::ActivateRunningCopy(const char* title) {
    // The running copy's main dialog has the caption `title` in English, or
    // the same dialog's caption in the language of that copy.
    HWND dialog = ::FindWindowW(L"#32770", Wide(title).c_str());  // the dialog class
    std::size_t count = 0;
    const LanguageTable* languages = ApplicationLanguages(&count);
    for (std::size_t d = 0; dialog == nullptr && d < languages[0].table.dialogCount; ++d) {
        const DialogTemplate& english = languages[0].table.dialogs[d];
        if (english.title == nullptr || std::string(english.title) != title) {
            continue;
        }
        for (std::size_t l = 1; dialog == nullptr && l < count; ++l) {
            const DialogTemplate* local = languages[l].table.FindDialog(english.id);
            if (local != nullptr && local->title != nullptr) {
                dialog = ::FindWindowW(L"#32770", Wide(local->title).c_str());
            }
        }
    }
    if (dialog == nullptr) {
        return;
    }
    // This copy, just started by the user, may set the foreground window;
    // it passes that right to the running copy alone, whose restored window
    // activates itself.
    DWORD runningCopy = 0;
    if (::GetWindowThreadProcessId(dialog, &runningCopy) != 0 && runningCopy != 0) {
        ::AllowSetForegroundWindow(runningCopy);
    }
    if (::IsIconic(dialog)) {
        ::ShowWindow(dialog, SW_RESTORE);
    }
    // A box or the About box open over it comes first.
    ::SetForegroundWindow(::GetLastActivePopup(dialog));
}

HICON Win32Backend::LoadIconResource(UINT id) {
    return ::LoadIconA(m_instance, MAKEINTRESOURCEA(id));
}

std::string Win32Backend::LoadStringResource(UINT id) {
    // Strings are stored in blocks of 16, block n + 1 holding ids 16n to
    // 16n + 15, each a count of UTF-16 units and the units (what LoadStringW
    // reads, here from the block of the language in use).
    DWORD size = 0;
    const auto* units = static_cast<const WCHAR*>(
        FindLocalResource(MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW((id >> 4) + 1), &size));
    if (units == nullptr) {
        return {};
    }
    const WCHAR* end = units + size / sizeof(WCHAR);
    for (UINT index = 0; units < end; ++index) {
        const std::size_t length = *units++;
        if (length > static_cast<std::size_t>(end - units)) {
            return {};
        }
        if (index == (id & 15u)) {
            return Utf8(units, static_cast<int>(length));
        }
        units += length;
    }
    return {};
}

BOOL Win32Backend::IsIconic(HWND window) { return ::IsIconic(window); }

BOOL Win32Backend::GetClientRect(HWND window, RECT* rect) { return ::GetClientRect(window, rect); }

int Win32Backend::SystemMetric(int index) { return ::GetSystemMetrics(index); }

HDC Win32Backend::BeginPaint(HWND window) { return ::BeginPaint(window, &m_paints[window]); }

void Win32Backend::EndPaint(HWND window, HDC) {
    const auto it = m_paints.find(window);
    if (it != m_paints.end()) {
        ::EndPaint(window, &it->second);
        m_paints.erase(it);
    }
}

BOOL Win32Backend::DrawIcon(HDC dc, int x, int y, HICON icon) { return ::DrawIcon(dc, x, y, icon); }

}  // namespace ui::win32
