/*
 * Connects the application's window objects to a single installed backend and turns incoming
 * messages into member function calls. A message enters at CWnd::WindowProc, is matched against
 * the message maps from the most derived class up, and falls back to the application object for
 * commands and to the backend's default handling otherwise. Going the other way, window methods
 * pass their handle to GetBackend(), so a backend has to be installed first. File-level globals
 * hold the backend, the chosen resource tables, the application object and the count of open
 * busy-cursor scopes; they are read and written without locking.
 */
#include "ui/framework.h"

#include "ui/language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Not owned: SetBackend only swaps the pointer, so the installer must keep the object alive while
// windows may still use it.
ui::Backend* g_backend = nullptr;
const ui::ResourceTable* g_resourceOverride = nullptr;
const ui::LanguageTable* g_language = nullptr;   // ui/language.h
CWinApp* g_app = nullptr;
int g_waitCursors = 0;   // open CWaitCursor scopes

// A modal loop shows the normal cursor while it runs, the busy one again
// after it, if a CWaitCursor is open.
class NormalCursorWhileModal {
public:
    // The state is remembered at construction so that the destructor restores exactly what was
    // changed here, even if the count differs by then.
    NormalCursorWhileModal() : m_busy(g_waitCursors > 0) {
        if (m_busy) {
            ui::GetBackend().SetBusyCursor(FALSE);
        }
    }
    ~NormalCursorWhileModal() {
        if (m_busy) {
            ui::GetBackend().SetBusyCursor(TRUE);
        }
    }
    NormalCursorWhileModal(const NormalCursorWhileModal&) = delete;
    NormalCursorWhileModal& operator=(const NormalCursorWhileModal&) = delete;

private:
    bool m_busy;
};

template <typename T>
const T* FindById(const T* items, std::size_t count, UINT id) {
    // The first match wins when ids repeat. A count of 0 returns nullptr without reading items.
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i].id == id) {
            return &items[i];
        }
    }
    return nullptr;
}

}  // namespace

namespace ui {

// Aborts instead of returning nullptr, which is why callers here use the result unchecked.
Backend& GetBackend() {
    if (g_backend == nullptr) {
        std::fputs("ui: no backend installed\n", stderr);
        std::abort();
    }
    return *g_backend;
}

// Returns the old backend so that a caller can put it back afterwards; nullptr uninstalls.
Backend* SetBackend(Backend* backend) {
    Backend* previous = g_backend;
    g_backend = backend;
    return previous;
}

const StringResource* ResourceTable::FindString(UINT id) const {
    return FindById(strings, stringCount, id);
}

const DialogTemplate* ResourceTable::FindDialog(UINT id) const {
    return FindById(dialogs, dialogCount, id);
}

const IconResource* ResourceTable::FindIcon(UINT id) const { return FindById(icons, iconCount, id); }

const StringResource* ResourceTable::FindStringByText(const char* text) const {
    if (text == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < stringCount; ++i) {
        // Entries without text are skipped, since strcmp needs two real strings. The match is
        // exact and case-sensitive, and the first of several equal texts is returned.
        if (strings[i].text != nullptr && std::strcmp(strings[i].text, text) == 0) {
            return &strings[i];
        }
    }
    return nullptr;
}

const ResourceTable& Resources() {
    // The override beats the chosen language, which beats the application's built-in table. While
    // an override is set, UseLanguage has no visible effect on lookups made here.
    if (g_resourceOverride != nullptr) {
        return *g_resourceOverride;
    }
    return g_language != nullptr ? g_language->table : ApplicationResources();
}

// Passing nullptr goes back to the application's own table. Only later lookups change: a CString
// that is already loaded keeps its text.
const LanguageTable* UseLanguage(const LanguageTable* language) {
    const LanguageTable* previous = g_language;
    g_language = language;
    return previous;
}

const LanguageTable* ChosenLanguage() { return g_language; }

const ResourceTable* SetResources(const ResourceTable* table) {
    const ResourceTable* previous = g_resourceOverride;
    g_resourceOverride = table;
    return previous;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // Lives until the box has been answered, so the busy cursor returns only after ShowMessageBox
    // does.
    NormalCursorWhileModal cursor;
    return GetBackend().ShowMessageBox(owner, text != nullptr ? text : "",
                                       caption != nullptr ? caption : "Error", type);
}

int GetSystemMetrics(int index) { return GetBackend().SystemMetric(index); }

HICON LoadAppIcon(UINT id) { return GetBackend().LoadIconResource(id); }

void RunHeld(CWnd* dialog, const char* reason, const std::function<void()>& work) {
    GetBackend().RunHeld(dialog != nullptr ? dialog->GetSafeHwnd() : nullptr, reason, work);
}

void CallOnUiThread(const std::function<void()>& call, bool wait) { GetBackend().CallOnUiThread(call, wait); }

void AcceptActivationRequests(const char* title) { GetBackend().AcceptActivationRequests(title); }

void ActivateRunningCopy(const char* title) { GetBackend().ActivateRunningCopy(title); }

int RunApplication() {
    CWinApp* app = AfxGetApp();
    // No CWinApp object exists, so there is nothing to start; 1 becomes the result.
    if (app == nullptr) {
        return 1;
    }
    // A FALSE start-up skips Run but still goes through ExitInstance, so clean-up placed there
    // happens on this path too.
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}

}  // namespace ui

// ---- CCmdTarget ----

const ui::MessageMap* CCmdTarget::GetThisMessageMap() {
    // Holds nothing but the terminator, and its null base is what ends the walk in DispatchToMap.
    static const ui::MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const ui::MessageMap map = {nullptr, entries};
    return &map;
}

const ui::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Starts at the map of the object's real class, through the virtual GetMessageMap, and follows
// base links. An entry in a derived class therefore hides one for the same message in its base. On
// false, *result is left untouched.
bool CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (const ui::MessageMap* map = GetMessageMap(); map != nullptr;
         map = map->base != nullptr ? map->base() : nullptr) {
        for (const ui::MessageMapEntry* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) {
                continue;
            }
            // A command packs the id in the low word and the notification code in the high word. A
            // click on IDOK (1) with BN_CLICKED (0) arrives as wParam 1 and so also matches an
            // ON_COMMAND(IDOK, ...) entry, whose code is 0.
            if (message == WM_COMMAND &&
                (entry->id != LOWORD(wParam) || entry->code != HIWORD(wParam))) {
                continue;
            }
            *result = entry->thunk(this, wParam, lParam);
            return true;
        }
    }
    return false;
}

// ---- CString ----

BOOL CString::LoadString(UINT id) {
    m_text = ui::GetBackend().LoadStringResource(id);
    // A string that exists but is empty gives FALSE as well.
    return m_text.empty() ? FALSE : TRUE;
}

// ---- CMenu ----

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    return ui::GetBackend().AppendMenuItem(m_hMenu, flags, id, text);
}

// ---- CWnd ----

CWnd::~CWnd() = default;

CWnd* CWnd::GetDlgItem(int id) {
    HWND control = ui::GetBackend().GetControl(m_hWnd, id);
    if (control == nullptr) {
        return nullptr;
    }
    // One wrapper is kept per id, so repeated calls return the same pointer, valid as long as this
    // window object lives.
    std::unique_ptr<CWnd>& child = m_children[id];
    if (!child) {
        child = std::make_unique<CWnd>();
    }
    // Refreshed on each call, because the same dialog object can be run again and its controls
    // then have new handles.
    child->m_hWnd = control;
    return child.get();
}

BOOL CWnd::EnableWindow(BOOL enable) { return ui::GetBackend().Enable(m_hWnd, enable); }

BOOL CWnd::UpdateWindow() { return ui::GetBackend().UpdateWindow(m_hWnd); }

BOOL CWnd::SetWindowText(const char* text) { return ui::GetBackend().SetText(m_hWnd, text != nullptr ? text : ""); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ui::GetBackend().Send(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const { return ui::GetBackend().IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const {
    // When the backend fails, the caller gets an empty rectangle, not an unset one; rect itself
    // must not be null.
    if (!ui::GetBackend().GetClientRect(m_hWnd, rect)) {
        *rect = RECT{0, 0, 0, 0};
    }
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    HMENU menu = ui::GetBackend().GetSystemMenu(m_hWnd, revert);
    if (menu == nullptr) {
        return nullptr;
    }
    if (!m_systemMenu) {
        m_systemMenu = std::make_unique<CMenu>();
    }
    m_systemMenu->m_hMenu = menu;
    return m_systemMenu.get();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(icon)));
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return ui::MessageBox(m_hWnd, text, caption, type);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers can cause further messages to arrive here before they return. Without this copy, a
    // Default() call made after such a nested message would pass on the inner message instead of
    // the handler's own.
    const CurrentMessage saved = m_current;
    m_current = CurrentMessage{message, wParam, lParam};
    LRESULT result = 0;
    if (!DispatchToMap(message, wParam, lParam, &result)) {
        CWinApp* app = AfxGetApp();
        // Only commands are offered to the application object; other unhandled messages go
        // straight to the default handling.
        if (message != WM_COMMAND || app == nullptr ||
            !app->DispatchToMap(message, wParam, lParam, &result)) {
            result = Default();
        }
    }
    m_current = saved;
    return result;
}

// Uses the message saved by WindowProc, so it is meaningful only inside a handler; outside one it
// would send message 0.
LRESULT CWnd::Default() {
    return ui::GetBackend().DefaultProc(m_hWnd, m_current.message, m_current.wParam,
                                        m_current.lParam);
}

// The arguments are ignored: Default() resends the original message, so a handler that calls this
// with a changed command id does not change what happens.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

// ---- CWaitCursor ----

CWaitCursor::CWaitCursor() {
    // Only the step from 0 to 1 switches the cursor, and only the step back to 0 restores it;
    // inner scopes just count.
    if (g_waitCursors++ == 0) {
        ui::GetBackend().SetBusyCursor(TRUE);
    }
}

CWaitCursor::~CWaitCursor() {
    if (--g_waitCursors == 0) {
        ui::GetBackend().SetBusyCursor(FALSE);
    }
}

// ---- CPaintDC ----

CPaintDC::CPaintDC(CWnd* wnd) : m_hDC(ui::GetBackend().BeginPaint(wnd->m_hWnd)), m_wnd(wnd) {}

// Reads the handle from the window object again, so that object must outlive this one.
CPaintDC::~CPaintDC() { ui::GetBackend().EndPaint(m_wnd->m_hWnd, m_hDC); }

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    return ui::GetBackend().DrawIcon(m_hDC, x, y, icon);
}

// ---- CDialog ----

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    {WM_INITDIALOG, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {
         // Unlike the command entries, which give 0, this passes the handler's own result back to
         // the sender. The call ends in the virtual OnInitDialog, so derived dialogs override that
         // and need no map entry.
         return static_cast<ThisClass*>(target)->HandleInitDialog();
     }},
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    // Looked up on each run, so a dialog opened after a language change uses the new table.
    const ui::DialogTemplate* tmpl = ui::Resources().FindDialog(m_nIDTemplate);
    if (tmpl == nullptr) {
        return -1;
    }
    HWND owner = nullptr;
    if (m_pParentWnd != nullptr) {
        // The last test keeps the main dialog from becoming its own owner when it is run as
        // m_pMainWnd.
        owner = m_pParentWnd->m_hWnd;
    } else if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr &&
                                           app->m_pMainWnd != this) {
        owner = app->m_pMainWnd->m_hWnd;
    }
    NormalCursorWhileModal cursor;
    return ui::GetBackend().RunModal(this, *tmpl, owner);
}

void CDialog::EndDialog(int nResult) { ui::GetBackend().EndModal(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Data is exchanged before the dialog ends, while the controls still exist. OnCancel skips the
// exchange.
void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog() { return OnInitDialog(); }

// ---- CWinApp ----

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char*) { g_app = this; }

CWinApp::~CWinApp() {
    // A later CWinApp replaces an earlier one, so destroying the earlier one must not clear the
    // pointer to the later.
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    // The framework runs no loop of its own: every window here is modal.
    return ExitInstance();
}

void CWinApp::OnHelp() {
    // There is no help content to show.
}

CWinApp* AfxGetApp() { return g_app; }
