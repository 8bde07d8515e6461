// Drives and inspects the dialogs of another process, for the end-to-end
// tests under Wine. One command per run; results on stdout, one key=value
// per line, with line breaks in texts written as \n. Texts are read with
// the wide calls and written in UTF-8, and captions on the command line are
// taken as Unicode (GetCommandLineW), so that every language reads whole. Exit status 0 on
// success, 1 when the window did not appear (or did not go) in time, 2 on a
// usage error.
//
//   wait <caption> [ms]        a visible dialog with that caption appears
//   gone <caption> [ms]        no visible dialog with that caption is left
//   count <caption>            number of visible dialogs with that caption
//   describe <caption> [ms]    the dialog: owner, state, default button,
//                              focus, controls and the text of a message
//                              box (window icons cannot be read across
//                              processes under Wine)
//   click <caption> <id>       press the button with that id
//   syscommand <caption> <cmd> [lparam]
//                              a system command (numbers decimal or 0x...);
//                              0xF100 0x20 opens the system menu
//   key <caption> <vk>         a key press to the dialog's focused control
//   menukeys <vk>...           key presses to the open pop-up menu
//   layout <caption> <points> <face> [ms]
//                              the dialog as a resource script gives it:
//                              client size, each control's position and
//                              size in dialog units of that font (a value
//                              that no dialog unit gives is printed as
//                              <n>px; an icon's size always is), styles
//                              and texts
//   cursor                     the cursor shown now (GetCursorInfo): its
//                              handle and whether it shows
//   iconrect <caption>         the screen rectangle of the dialog's first
//                              icon control
//   fits <caption> <points> <face> [ms]
//                              for each text control, the room its text
//                              needs in that font (word-wrapped in a
//                              static, one line on a button) against the
//                              room it has; and the dialog's rectangle
//                              against the screen's
//   foreground                 the caption of the foreground window
//   alive <caption> <count> <limit_ms>
//                              every second, <count> times: WM_NULL sent to
//                              the dialog with a time-out of <limit_ms>, and
//                              IsHungAppWindow; one line each, "alive<n>=<ms>
//                              hung=<0|1>" or "alive<n>=timeout hung=...";
//                              exit status 1 when any timed out or was hung
//   cover <ms>                 a window of its own, captioned "Cover", made
//                              the foreground window and kept for <ms>
//   send <caption> <message> <wparam> <lparam> <limit_ms>
//                              the message sent to the dialog with a
//                              time-out, as the system sends the session's
//                              end: "result=<n>" and "ms=<took>", or
//                              "timeout"
//   blockreason <caption>      the dialog's shutdown block reason:
//                              "reason=<text>", "reason=" for none, or
//                              "reason-unknown" where the system cannot say
// The driver is DPI aware: it sees the pixels that the tool sees.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDefaultWaitMs = 10000;
constexpr DWORD kPollMs = 50;
constexpr UINT kSendTimeoutMs = 2000;
constexpr UINT kBoxAnswerWaitMs = 10000;
constexpr int kMessageBoxTextId = 0xFFFF;

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    }
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    }
    return out;
}

// Control characters and DEL as escapes; UTF-8 as it is.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = L"";
    return Utf8(name, GetClassNameW(window, name, 256));
}

bool SendTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, result) != 0;
}

std::wstring WideTextOf(HWND window, bool* answered = nullptr) {
    DWORD_PTR length = 0;
    const bool ok = SendTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length);
    if (answered != nullptr) {
        *answered = ok;
    }
    if (!ok) {
        return std::wstring();
    }
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendTimeout(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &copied);
    return std::wstring(buffer.data(), copied);
}

std::string TextOf(HWND window) {
    bool answered = false;
    const std::wstring text = WideTextOf(window, &answered);
    return answered ? Utf8(text.data(), static_cast<int>(text.size())) : "<no answer>";
}

std::string CaptionOf(HWND window) {
    wchar_t caption[512] = L"";
    // For a window of another process this reads the caption without a
    // message to its thread, so a busy dialog cannot hold the driver.
    return Utf8(caption, GetWindowTextW(window, caption, 512));
}

struct Search {
    const char* caption;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param) {
    Search* search = reinterpret_cast<Search*>(param);
    if (IsWindowVisible(window) && ClassOf(window) == "#32770" && CaptionOf(window) == search->caption) {
        search->found.push_back(window);
    }
    return TRUE;
}

std::vector<HWND> FindDialogs(const char* caption) {
    Search search{caption, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitDialog(const char* caption, DWORD waitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const std::vector<HWND> found = FindDialogs(caption);
        if (!found.empty()) {
            return found.front();
        }
        if (GetTickCount() - start >= waitMs) {
            return nullptr;
        }
        Sleep(kPollMs);
    }
}

DWORD ParseNumber(const char* text) {
    return static_cast<DWORD>(std::strtoul(text, nullptr, 0));
}

DWORD WaitArgument(int argc, char** argv, int index) {
    return argc > index ? ParseNumber(argv[index]) : kDefaultWaitMs;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    std::fprintf(stderr, "  window %p class=%s caption=%s visible=%d enabled=%d\n", static_cast<void*>(window),
                 ClassOf(window).c_str(), Escape(CaptionOf(window)).c_str(), IsWindowVisible(window) ? 1 : 0,
                 IsWindowEnabled(window) ? 1 : 0);
    return TRUE;
}

// A session always has top-level windows of Wine's own (the tray, DDE,
// IME). A process that sees none was given a broken start by Wine (seen
// once in about 40 suite runs, the process then failing an assertion of
// ld.so as it ended): what it found or did not find means nothing, and it
// ends with kNoWindowsAtAll.
constexpr int kNoWindowsAtAll = 3;

bool SeesNoWindowAtAll() {
    const bool none = FindWindowExA(nullptr, nullptr, nullptr, nullptr) == nullptr;
    if (none) {
        std::printf("error=this process sees no window at all\n");
    }
    return none;
}

// Says so on standard output, and lists the top-level windows there are on
// standard error (which the tests keep).
int NotFound(const char* caption) {
    if (SeesNoWindowAtAll()) {
        return kNoWindowsAtAll;
    }
    std::printf("error=no visible dialog \"%s\"\n", caption);
    std::fprintf(stderr, "no visible dialog \"%s\"; the top-level windows:\n", caption);
    EnumWindows(ListWindow, 0);
    return 1;
}

// One line per control; an icon static shows whether it holds an icon
// rather than its text.
BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    std::string content = "text=" + Escape(TextOf(control));
    if (ClassOf(control) == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
        DWORD_PTR icon = 0;
        SendTimeout(control, STM_GETICON, 0, 0, &icon);
        content = icon != 0 ? "icon=1" : "icon=0";
    }
    std::printf("control %d %s enabled=%d visible=%d style=0x%08lX %s\n", GetDlgCtrlID(control),
                ClassOf(control).c_str(), IsWindowEnabled(control) ? 1 : 0, IsWindowVisible(control) ? 1 : 0,
                static_cast<unsigned long>(style), content.c_str());
    return TRUE;
}

int Describe(HWND dialog) {
    if (GetDlgItem(dialog, kMessageBoxTextId) != nullptr) {
        // A box that ends a long run on its thread is shown a moment before
        // that thread takes messages again; until then the system counts it
        // hung, and every SMTO_ABORTIFHUNG query fails at once. Wait until
        // the box answers.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kBoxAnswerWaitMs, &ignored);
    }
    std::printf("caption=%s\n", Escape(CaptionOf(dialog)).c_str());
    const HWND owner = GetWindow(dialog, GW_OWNER);
    std::printf("owner=%s\n", owner != nullptr ? Escape(CaptionOf(owner)).c_str() : "<none>");
    std::printf("enabled=%d\n", IsWindowEnabled(dialog) ? 1 : 0);
    std::printf("iconic=%d\n", IsIconic(dialog) ? 1 : 0);
    std::printf("style=0x%08lX\n", static_cast<unsigned long>(GetWindowLongW(dialog, GWL_STYLE)));
    std::printf("exstyle=0x%08lX\n", static_cast<unsigned long>(GetWindowLongW(dialog, GWL_EXSTYLE)));

    RECT window{};
    GetWindowRect(dialog, &window);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::printf("rect=%ld,%ld,%ld,%ld\n", window.left, window.top, window.right, window.bottom);
    std::printf("workarea=%ld,%ld,%ld,%ld\n", work.left, work.top, work.right, work.bottom);

    DWORD_PTR defId = 0;
    if (SendTimeout(dialog, DM_GETDEFID, 0, 0, &defId) && HIWORD(defId) == DC_HASDEFID) {
        std::printf("default=%u\n", LOWORD(defId));
    } else {
        std::printf("default=<none>\n");
    }

    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) {
        std::printf("focus=%d\n", GetDlgCtrlID(info.hwndFocus));
    } else {
        std::printf("focus=<none>\n");
    }

    if (const HWND text = GetDlgItem(dialog, kMessageBoxTextId)) {
        std::printf("boxtext=%s\n", Escape(TextOf(text)).c_str());
    }
    EnumChildWindows(dialog, PrintControl, 0);
    return 0;
}

// ---- layout ----

// A text as a resource script writes it: quoted, "" for a quote, \n for a
// line break.
std::string RcString(const std::string& text) {
    std::string out = "\"";
    for (char c : Escape(text)) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

INT_PTR CALLBACK ProbeProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A hidden dialog of the driver's own in that font.
HWND CreateProbe(WORD points, const char* face) {
    std::vector<WORD> words;
    const DWORD style = WS_POPUP | DS_SETFONT;
    words.insert(words.end(), {LOWORD(style), HIWORD(style), 0, 0});   // style, extended style
    words.insert(words.end(), {0, 0, 0, 40, 40, 0, 0, 0});             // no items, position, size, menu, class, title
    words.push_back(points);
    for (wchar_t c : Wide(face)) {
        words.push_back(static_cast<WORD>(c));
    }
    words.push_back(0);
    std::vector<DWORD> storage((words.size() + 1) / 2);
    std::memcpy(storage.data(), words.data(), words.size() * sizeof(WORD));
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(storage.data()),
                                      nullptr, ProbeProc, 0);
}

// Pixels per 4 horizontal and per 8 vertical dialog units of a dialog in
// that font.
bool BaseUnits(WORD points, const char* face, LONG* baseX, LONG* baseY) {
    const HWND probe = CreateProbe(points, face);
    if (probe == nullptr) {
        return false;
    }
    RECT units{0, 0, 4, 8};
    const BOOL mapped = MapDialogRect(probe, &units);
    DestroyWindow(probe);
    *baseX = units.right;
    *baseY = units.bottom;
    return mapped != FALSE && *baseX > 0 && *baseY > 0;
}

// `pixels` in dialog units, where `per` pixels make `units` of them; the
// dialog manager rounds units to pixels with MulDiv.
std::string Units(LONG pixels, LONG per, LONG units) {
    const LONG value = (pixels * units + per / 2) / per;
    if (MulDiv(value, per, units) == pixels) {
        return std::to_string(value);
    }
    return std::to_string(pixels) + "px";
}

struct LayoutContext {
    HWND dialog;
    LONG baseX;
    LONG baseY;
};

BOOL CALLBACK PrintLayoutControl(HWND control, LPARAM param) {
    const LayoutContext* context = reinterpret_cast<const LayoutContext*>(param);
    if (GetParent(control) != context->dialog) {
        return TRUE;
    }
    // WS_CLIPSIBLINGS is the framework's, on a control that an icon reaches
    // under at a high DPI, not the template's.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS);
    std::string className = ClassOf(control);
    for (char& c : className) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, context->dialog, reinterpret_cast<POINT*>(&rect), 2);
    std::string text = RcString(TextOf(control));
    std::string width = Units(rect.right - rect.left, context->baseX, 4);
    std::string height = Units(rect.bottom - rect.top, context->baseY, 8);
    // An icon static takes the size of its icon: pixels.
    if (className == "STATIC" && (style & SS_TYPEMASK) == SS_ICON) {
        DWORD_PTR icon = 0;
        SendTimeout(control, STM_GETICON, 0, 0, &icon);
        text = icon != 0 ? "ICON" : "NOICON";
        width = std::to_string(rect.right - rect.left) + "px";
        height = std::to_string(rect.bottom - rect.top) + "px";
    }
    std::printf("CONTROL %s, %d, \"%s\", 0x%lx, %s, %s, %s, %s, 0x%lx\n", text.c_str(), GetDlgCtrlID(control),
                className.c_str(), static_cast<unsigned long>(style), Units(rect.left, context->baseX, 4).c_str(),
                Units(rect.top, context->baseY, 8).c_str(), width.c_str(), height.c_str(),
                static_cast<unsigned long>(GetWindowLongW(control, GWL_EXSTYLE)));
    return TRUE;
}

int Layout(HWND dialog, WORD points, const char* face) {
    LayoutContext context{dialog, 0, 0};
    if (!BaseUnits(points, face, &context.baseX, &context.baseY)) {
        std::printf("error=no dialog in %u-point \"%s\"\n", points, face);
        return 1;
    }
    RECT client{};
    GetClientRect(dialog, &client);
    std::printf("SIZE %s, %s\n", Units(client.right, context.baseX, 4).c_str(),
                Units(client.bottom, context.baseY, 8).c_str());
    std::printf("STYLE 0x%lx\n", static_cast<unsigned long>(GetWindowLongW(dialog, GWL_STYLE)));
    std::printf("EXSTYLE 0x%lx\n", static_cast<unsigned long>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    std::printf("CAPTION %s\n", RcString(CaptionOf(dialog)).c_str());
    EnumChildWindows(dialog, PrintLayoutControl, reinterpret_cast<LPARAM>(&context));
    return 0;
}

// ---- fits ----

BOOL CALLBACK FindIconControl(HWND control, LPARAM param) {
    if (ClassOf(control) == "Static" && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(param) = control;
        return FALSE;
    }
    return TRUE;
}

struct FitContext {
    HWND dialog;
    HDC dc;
};

BOOL CALLBACK PrintFit(HWND control, LPARAM param) {
    const FitContext* context = reinterpret_cast<const FitContext*>(param);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    const std::string className = ClassOf(control);
    const std::wstring text = WideTextOf(control);
    const bool button = className == "Button";
    if (GetParent(control) != context->dialog || text.empty() ||
        (className == "Static" && (style & SS_TYPEMASK) == SS_ICON) || (!button && className != "Static")) {
        return TRUE;
    }
    RECT client{};
    GetClientRect(control, &client);
    LONG roomX = client.right;
    LONG roomY = client.bottom;
    UINT format = DT_CALCRECT | DT_NOCLIP;
    if (button) {
        // The frame and the focus rectangle take an edge on each side.
        roomX -= 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        roomY -= 2 * (GetSystemMetrics(SM_CYEDGE) + 1);
        format |= DT_SINGLELINE;
    } else {
        format |= DT_WORDBREAK | DT_EXPANDTABS;
    }
    RECT need{0, 0, roomX, 0};
    DrawTextW(context->dc, text.c_str(), static_cast<int>(text.size()), &need, format);
    const bool fits = need.right <= roomX && need.bottom <= roomY;
    std::printf("fit %d need=%ldx%ld room=%ldx%ld %s\n", GetDlgCtrlID(control), need.right, need.bottom, roomX,
                roomY, fits ? "ok" : "clipped");
    return TRUE;
}

int Fits(HWND dialog, WORD points, const char* face) {
    const HWND probe = CreateProbe(points, face);
    if (probe == nullptr) {
        std::printf("error=no dialog in %u-point \"%s\"\n", points, face);
        return 1;
    }
    FitContext context{dialog, GetDC(nullptr)};
    const HGDIOBJ old = SelectObject(context.dc, reinterpret_cast<HGDIOBJ>(SendMessageW(probe, WM_GETFONT, 0, 0)));
    EnumChildWindows(dialog, PrintFit, reinterpret_cast<LPARAM>(&context));
    SelectObject(context.dc, old);
    const int dpi = GetDeviceCaps(context.dc, LOGPIXELSY);
    ReleaseDC(nullptr, context.dc);
    DestroyWindow(probe);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    std::printf("dpi=%d\nrect=%ld,%ld,%ld,%ld\nscreen=%d,%d\n", dpi, rect.left, rect.top, rect.right, rect.bottom,
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
}

BOOL CALLBACK FindPopupMenu(HWND window, LPARAM param) {
    if (IsWindowVisible(window) && ClassOf(window) == "#32768") {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

void PostKey(HWND target, DWORD vk) {
    PostMessageA(target, WM_KEYDOWN, vk, 1);
    PostMessageA(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

// Another process's menus cannot be read under Wine; a test walks them with
// the keyboard instead.
int MenuKeys(int count, char** keys) {
    const DWORD start = GetTickCount();
    HWND popup = nullptr;
    while (EnumWindows(FindPopupMenu, reinterpret_cast<LPARAM>(&popup)), popup == nullptr) {
        if (GetTickCount() - start >= kDefaultWaitMs) {
            std::printf("error=no open menu\n");
            return 1;
        }
        Sleep(kPollMs);
    }
    for (int i = 0; i < count; ++i) {
        PostKey(popup, ParseNumber(keys[i]));
        Sleep(kPollMs);
    }
    return 0;
}

// A plain window in front of the others, as another program's would be.
int Cover(DWORD ms) {
    HWND window = CreateWindowExA(0, "STATIC", "Cover", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        std::printf("error=CreateWindowExA failed (%lu)\n", GetLastError());
        return 1;
    }
    SetForegroundWindow(window);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(kPollMs);
    }
    DestroyWindow(window);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ui_driver wait|gone|describe <caption> [ms] | count <caption> |\n"
                 "       click <caption> <id> | syscommand <caption> <cmd> [lparam] |\n"
                 "       key <caption> <vk> | menukeys <vk>... |\n"
                 "       layout <caption> <points> <face> [ms] | cursor | iconrect <caption> |\n"
                 "       fits <caption> <points> <face> [ms] | foreground | cover <ms> |\n"
                 "       send <caption> <message> <wparam> <lparam> <limit_ms> | blockreason <caption>\n");
    return 2;
}

int Alive(HWND dialog, int count, DWORD limitMs) {
    using IsHungFn = BOOL(WINAPI*)(HWND);
    const auto isHung = reinterpret_cast<IsHungFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "IsHungAppWindow")));
    int failures = 0;
    for (int n = 1; n <= count; ++n) {
        const DWORD start = GetTickCount();
        DWORD_PTR result = 0;
        const bool answered =
            SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, limitMs, &result) != 0;
        const DWORD took = GetTickCount() - start;
        const bool hung = isHung != nullptr && isHung(dialog) != FALSE;
        if (answered) {
            std::printf("alive%d=%lu hung=%d\n", n, static_cast<unsigned long>(took), hung ? 1 : 0);
        } else {
            std::printf("alive%d=timeout hung=%d\n", n, hung ? 1 : 0);
        }
        if (!answered || hung) {
            ++failures;
        }
        while (GetTickCount() - start < 1000) {
            Sleep(10);
        }
    }
    return failures == 0 ? 0 : 1;
}

int SendTimed(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD limitMs) {
    const DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(dialog, message, wParam, lParam, SMTO_BLOCK, limitMs, &result) == 0) {
        std::printf("timeout\n");
        return 1;
    }
    std::printf("result=%lu\nms=%lu\n", static_cast<unsigned long>(result),
                static_cast<unsigned long>(GetTickCount() - start));
    return 0;
}

int BlockReason(HWND dialog) {
    using QueryFn = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
    const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "ShutdownBlockReasonQuery")));
    wchar_t text[512] = {};
    DWORD size = 512;
    if (query == nullptr) {
        std::printf("reason-unknown\n");
        return 0;
    }
    if (!query(dialog, text, &size)) {
        // No reason set, or a system that keeps none.
        std::printf(GetLastError() == ERROR_CALL_NOT_IMPLEMENTED ? "reason-unknown\n" : "reason=\n");
        return 0;
    }
    std::printf("reason=%s\n", Escape(Utf8(text, lstrlenW(text))).c_str());
    return 0;
}

int Main(int argc, char** argv) {
    SetProcessDPIAware();
    _setmode(_fileno(stdout), _O_BINARY);
    // Unbuffered: what was printed reaches the test even when Wine itself
    // crashes while the process ends (seen under load), before a buffer
    // would have been written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "menukeys") {
        return MenuKeys(argc - 2, argv + 2);
    }
    if (command == "cursor") {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        if (!GetCursorInfo(&info)) {
            std::printf("error=GetCursorInfo failed (%lu)\n", GetLastError());
            return 1;
        }
        std::printf("cursor=%p\nshowing=%d\n", static_cast<void*>(info.hCursor),
                    (info.flags & CURSOR_SHOWING) != 0 ? 1 : 0);
        return 0;
    }
    if (command == "foreground") {
        std::printf("foreground=%s\n", Escape(CaptionOf(GetForegroundWindow())).c_str());
        return 0;
    }
    if (argc < 3) {
        return Usage();
    }
    if (command == "cover") {
        return Cover(ParseNumber(argv[2]));
    }
    const char* caption = argv[2];

    if (command == "count") {
        const std::size_t count = FindDialogs(caption).size();
        if (count == 0 && SeesNoWindowAtAll()) {
            return kNoWindowsAtAll;
        }
        std::printf("count=%u\n", static_cast<unsigned>(count));
        return 0;
    }
    if (command == "gone") {
        const DWORD waitMs = WaitArgument(argc, argv, 3);
        const DWORD start = GetTickCount();
        while (!FindDialogs(caption).empty()) {
            if (GetTickCount() - start >= waitMs) {
                std::printf("error=dialog \"%s\" still open\n", caption);
                return 1;
            }
            Sleep(kPollMs);
        }
        return SeesNoWindowAtAll() ? kNoWindowsAtAll : 0;
    }
    if (command == "fits") {
        if (argc < 5) {
            return Usage();
        }
        const HWND dialog = WaitDialog(caption, WaitArgument(argc, argv, 5));
        return dialog == nullptr ? NotFound(caption) : Fits(dialog, static_cast<WORD>(ParseNumber(argv[3])), argv[4]);
    }
    if (command == "iconrect") {
        const HWND dialog = WaitDialog(caption, kDefaultWaitMs);
        if (dialog == nullptr) {
            return NotFound(caption);
        }
        HWND icon = nullptr;
        EnumChildWindows(dialog, FindIconControl, reinterpret_cast<LPARAM>(&icon));
        RECT rect{};
        if (icon == nullptr || !GetClientRect(icon, &rect)) {
            std::printf("error=no icon control\n");
            return 1;
        }
        MapWindowPoints(icon, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        std::printf("rect=%ld,%ld,%ld,%ld\n", rect.left, rect.top, rect.right, rect.bottom);
        return 0;
    }
    if (command == "layout") {
        if (argc < 5) {
            return Usage();
        }
        const HWND dialog = WaitDialog(caption, WaitArgument(argc, argv, 5));
        return dialog == nullptr ? NotFound(caption) : Layout(dialog, static_cast<WORD>(ParseNumber(argv[3])), argv[4]);
    }
    if (command == "blockreason") {
        const HWND dialog = WaitDialog(caption, kDefaultWaitMs);
        return dialog == nullptr ? NotFound(caption) : BlockReason(dialog);
    }
    if (command == "send") {
        if (argc < 7) {
            return Usage();
        }
        const HWND dialog = WaitDialog(caption, kDefaultWaitMs);
        return dialog == nullptr ? NotFound(caption)
                                 : SendTimed(dialog, ParseNumber(argv[3]), ParseNumber(argv[4]),
                                             static_cast<LPARAM>(ParseNumber(argv[5])), ParseNumber(argv[6]));
    }
    if (command == "wait" || command == "describe") {
        const HWND dialog = WaitDialog(caption, WaitArgument(argc, argv, 3));
        if (dialog == nullptr) {
            return NotFound(caption);
        }
        return command == "wait" ? 0 : Describe(dialog);
    }

    if (argc < 4) {
        return Usage();
    }
    const HWND dialog = WaitDialog(caption, kDefaultWaitMs);
    if (dialog == nullptr) {
        return NotFound(caption);
    }
    const DWORD value = ParseNumber(argv[3]);
    if (command == "alive") {
        if (argc < 5) {
            return Usage();
        }
        return Alive(dialog, static_cast<int>(value), ParseNumber(argv[4]));
    }
    if (command == "click") {
        const HWND button = GetDlgItem(dialog, static_cast<int>(value));
        if (button == nullptr) {
            std::printf("error=no control %lu\n", static_cast<unsigned long>(value));
            return 1;
        }
        // Posted: the click may open a modal box, which would hold a sent message.
        PostMessageA(button, BM_CLICK, 0, 0);
        return 0;
    }
    if (command == "syscommand") {
        const LPARAM lParam = argc > 4 ? static_cast<LPARAM>(ParseNumber(argv[4])) : 0;
        PostMessageA(dialog, WM_SYSCOMMAND, value, lParam);
        return 0;
    }
    if (command == "key") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        const HWND target = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) &&
                                    info.hwndFocus != nullptr
                                ? info.hwndFocus
                                : dialog;
        PostKey(target, value);
        return 0;
    }
    return Usage();
}

}  // namespace

// The arguments as Unicode, in UTF-8: the narrow argv of the C runtime is
// in the ANSI code page, which cannot hold every language's captions.
int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::fprintf(stderr, "ui_driver: cannot read the command line\n");
        return 2;
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(Utf8(wide[i], lstrlenW(wide[i])));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    return Main(count, argv.data());
}
