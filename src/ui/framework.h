// Our small dialog framework: an application object with its start-up hook,
// windows and modal dialogs with message maps, string loading, system menus,
// icons and paint contexts. The same application code runs on every backend
// (ui/backend.h).
//
// Message maps: a class declares DECLARE_MESSAGE_MAP() and its source file
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_SYSCOMMAND()
//       ON_BN_CLICKED(IDC_START, OnStart)
//   END_MESSAGE_MAP()
// Handlers are named without the class (OnStart, CWinApp::OnHelp). A
// message that no map of the class or its bases handles gets the default
// handling; an unhandled WM_COMMAND is offered to the application object.
#pragma once

#include "ui/backend.h"
#include "ui/resource_format.h"
#include "ui/user_types.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#ifndef _WIN32
typedef HICON HCURSOR;
#endif

class CCmdTarget;

namespace ui {

typedef LRESULT (*MessageThunk)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;   // 0 ends the table
    UINT code;      // WM_COMMAND: the notification code
    UINT id;        // WM_COMMAND: the control or command id
    MessageThunk thunk;
};

struct MessageMap {
    const MessageMap* (*base)();   // nullptr for the root
    const MessageMapEntry* entries;
};

}  // namespace ui

#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const ::ui::MessageMap* GetThisMessageMap();    \
    const ::ui::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
    const ::ui::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::ui::MessageMap* theClass::GetThisMessageMap() {                               \
        using ThisClass [[maybe_unused]] = theClass;                                      \
        typedef baseClass TheBaseClass;                                                   \
        static const ::ui::MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                   \
    {0, 0, 0, nullptr}};                                                    \
    static const ::ui::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                            \
    }

#define ON_COMMAND(id, memberFxn)                                          \
    {WM_COMMAND, 0, static_cast<UINT>(id),                                 \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                   \
         static_cast<ThisClass*>(target)->memberFxn();                     \
         return 0;                                                         \
     }},
#define ON_BN_CLICKED(id, memberFxn)                                       \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id),                        \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                   \
         static_cast<ThisClass*>(target)->memberFxn();                     \
         return 0;                                                         \
     }},
#define ON_WM_SYSCOMMAND()                                                 \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         static_cast<ThisClass*>(target)->OnSysCommand(static_cast<UINT>(wParam), lParam); \
         return 0;                                                         \
     }},
#define ON_WM_PAINT()                                                      \
    {WM_PAINT, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {   \
         static_cast<ThisClass*>(target)->OnPaint();                       \
         return 0;                                                         \
     }},
#define ON_WM_QUERYDRAGICON()                                              \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
     }},

// Root of every class with a message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the handler of the first matching entry of this class's map or
    // its bases'; false when none matches.
    bool DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const ::ui::MessageMap* GetThisMessageMap();
    virtual const ::ui::MessageMap* GetMessageMap() const;
};

// A string loaded from the string table.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}  // NOLINT: implicit as in the framework

    // Loads string `id`; an absent string loads as empty text (FALSE).
    BOOL LoadString(UINT id);
    bool IsEmpty() const { return m_text.empty(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT

private:
    std::string m_text;
};

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // The child control `id`; nullptr when the window has none. The object
    // belongs to this window.
    CWnd* GetDlgItem(int id);
    BOOL EnableWindow(BOOL enable = TRUE);
    // Paints what is invalid of the window now, dispatching no message.
    BOOL UpdateWindow();
    BOOL SetWindowText(const char* text);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    // The system menu (revert FALSE: as it is now); nullptr if there is none.
    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // Entry point of every message; backends deliver through it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The default handling of the message being dispatched.
    LRESULT Default();

    // Handlers whose base versions give the default handling.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current{0, 0, 0};
    std::map<int, std::unique_ptr<CWnd>> m_children;
    std::unique_ptr<CMenu> m_systemMenu;
};

// The busy cursor over the application's windows for the life of the
// object, while the thread works without dispatching messages. A message
// box or dialog opened meanwhile shows the normal cursor while it is open.
// Scopes nest.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Painting inside a WM_PAINT handler.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

    HDC m_hDC;

private:
    CWnd* m_wnd;
};

// Data exchange between controls and members; our dialogs bind none.
class CDataExchange {
public:
    explicit CDataExchange(BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate) {}
    BOOL m_bSaveAndValidate;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog; its EndDialog result, or -1 if the window cannot be
    // made (or the template is missing).
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);


protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    LRESULT HandleInitDialog();
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;

    // Start-up; FALSE ends the application without a message loop.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop after a successful start-up: the main window's life.
    virtual int Run();

    // Kept for the shape of start-up; the dialogs need neither.
    BOOL Enable3dControls() { return TRUE; }

    void OnHelp();

    // A dialog opened without an owner is owned by this window.
    CWnd* m_pMainWnd = nullptr;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// Kept for the shape of start-up: there are no ActiveX controls to host.
inline void AfxEnableControlContainer() {}

namespace ui {

// A message box with no framework window involved (owner may be nullptr).
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
int GetSystemMetrics(int index);
// Icon `id` of the application's resources; nullptr if there is none.
HICON LoadAppIcon(UINT id);

// Long work in a handler (ui/backend.h): `work` runs while the dialog is
// painted and answers liveness checks but takes no input; it reaches the
// windows only through CallOnUiThread, which runs `call` on the
// user-interface thread and returns after it (`wait`) or at once. `reason`
// says why the session should not end meanwhile.
void RunHeld(CWnd* dialog, const char* reason, const std::function<void()>& work);
void CallOnUiThread(const std::function<void()>& call, bool wait);

// The single-instance lock's companion (ui/backend.h): the holder of lock
// `title` accepts requests to come to the front; a second copy makes one.
void AcceptActivationRequests(const char* title);
void ActivateRunningCopy(const char* title);

// What the executable's entry point calls once a backend is installed:
// InitInstance of the one application object, then Run or ExitInstance.
int RunApplication();

}  // namespace ui
