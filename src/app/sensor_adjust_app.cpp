#include "app/sensor_adjust_app.h"

#include "app/resource.h"
#include "app/run_keeping.h"
#include "app/sensor_adjust_dlg.h"
#include "link/binding_failure.h"
#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"
#include "platform/interruption.h"
#include "platform/mutex_holder.h"

#include <cstdio>
#include <string>

namespace {

// The single-instance mutex, held (and owned) until the process ends.
HANDLE g_hInstanceMutex = nullptr;

// A start-up box of string `textId`, with no owner, under the caption
// "Error" in the user's language; the text's %s stands for `name`.
void ShowStartupBox(UINT textId, const char* name = "") {
    CString loaded, caption;
    loaded.LoadString(textId);
    caption.LoadString(IDS_CAPTION_ERROR);
    std::string text = loaded.GetString();
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, name);
    }
    ui::MessageBox(nullptr, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

// The exit status: 1 when start-up could not take the lock, 5 when the
// library could not be bound (rx8140kt-diag's status for the same cause),
// else 0.
int g_exitStatus = 0;
constexpr int kExitLibraryMissing = 5;

// Whether rx8140kt-diag holds the lock: it holds its own mutex beside it.
bool DiagHoldsPrinter() {
    DWORD pid = 0;
    return platform::MutexHeld(DIAG_MUTEX_NAME, &pid);
}

}  // namespace

// After g_usbLib, which is constructed first (link/usb_lib_binding.cpp).
CSensorAdjustApp theApp;

BEGIN_MESSAGE_MAP(CSensorAdjustApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CSensorAdjustApp::CSensorAdjustApp() : CWinApp(nullptr) {}

CSensorAdjustApp::~CSensorAdjustApp() = default;

BOOL CSensorAdjustApp::InitInstance() {
    // The USB IDs come first: with a malformed setting nothing runs.
    PrinterIds ids;
    std::string idsError;
    if (!LoadPrinterIds(&ids, &idsError)) {
        std::fprintf(stderr, "rx8140kt-sensor-adjust: %s\n", idsError.c_str());
        std::fflush(stderr);
        ShowStartupBox(IDS_BAD_PRINTER_IDS);
        g_exitStatus = 1;
        return FALSE;
    }
    UsePrinterIds(ids);
    EnableRunKeeping();

#ifndef _WIN32
    // SIGTERM, SIGHUP and SIGINT end a run by its failure path, without a box.
    platform::InstallInterruptionHandlers("rx8140kt-sensor-adjust");
#endif
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, APP_TITLE);
#ifdef _WIN32
    // A copy that runs elevated made the mutex: ours may not open it.
    if (hMutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        return FALSE;
    }
#endif
    if (hMutex == nullptr) {
        // Never silent: without the lock a second copy could run beside us.
        const DWORD error = GetLastError();
        std::fprintf(stderr, "rx8140kt-sensor-adjust: cannot take the single-instance lock: %s\n",
                     platform::MutexFailure(error).c_str());
        std::fflush(stderr);
#ifdef _WIN32
        ShowStartupBox(IDS_LOCK_UNAVAILABLE);
#else
        // Linux: no private folder says what to do about it.
        ShowStartupBox(error == ERROR_PATH_NOT_FOUND ? IDS_LOCK_NO_FOLDER : IDS_LOCK_UNAVAILABLE);
#endif
        g_exitStatus = 1;
        return FALSE;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The other holder owns it; ours is only an opened reference.
        CloseHandle(hMutex);
        if (DiagHoldsPrinter()) {
            CString text;
            text.LoadString(IDS_DIAG_HOLDS_PRINTER);
            ui::MessageBox(nullptr, text, APP_TITLE, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        // A copy of the tool: its window comes to the front, so that the user sees it run.
        ui::ActivateRunningCopy(APP_TITLE);
        return FALSE;
    }
    g_hInstanceMutex = hMutex;
    ui::AcceptActivationRequests(APP_TITLE);

    AfxEnableControlContainer();
    Enable3dControls();

    if (g_usbLib.m_hLib == nullptr && !g_usbLib.Bind(HOSTPORT_LIBRARY_NAME)) {
        // The box's text is fixed; standard error says why.
        std::fprintf(stderr, "rx8140kt-sensor-adjust: %s\n", BindingFailure(g_usbLib).c_str());
        std::fflush(stderr);
        // Names the file the tool loads: "HostPortLib.dll" on Windows,
        // "libHostPortLib.so.1" on Linux.
        ShowStartupBox(IDS_LIBRARY_MISSING, HOSTPORT_LIBRARY_NAME);
        g_exitStatus = kExitLibraryMissing;
        return FALSE;
    }

    CSensorAdjustDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CSensorAdjustApp::ExitInstance() { return g_exitStatus; }
