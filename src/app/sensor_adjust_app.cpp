#include "app/sensor_adjust_app.h"

#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "link/binding_failure.h"
#include "link/usb_lib_binding.h"

#include <cstdio>

namespace {

// The single-instance mutex, held (and owned) until the process ends.
HANDLE g_hInstanceMutex = nullptr;

// Names the file the tool loads: "HostPortLib.dll" on Windows,
// "libHostPortLib.so.1" on Linux.
const char kLibraryMissing[] = HOSTPORT_LIBRARY_NAME " Not Found.";

const char kLockUnavailable[] = "The tool cannot start: its single-instance lock cannot be taken.";

// The exit status: 1 when start-up could not take the lock, else 0.
int g_exitStatus = 0;

}  // namespace

// After g_usbLib, which is constructed first (link/usb_lib_binding.cpp).
CSensorAdjustApp theApp;

BEGIN_MESSAGE_MAP(CSensorAdjustApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CSensorAdjustApp::CSensorAdjustApp() : CWinApp(nullptr) {}

CSensorAdjustApp::~CSensorAdjustApp() = default;

BOOL CSensorAdjustApp::InitInstance() {
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, APP_TITLE);
    if (hMutex == nullptr) {
        // Never silent: without the lock a second copy could run beside us.
        const DWORD error = GetLastError();
        std::fprintf(stderr, "rx8140kt-sensor-adjust: cannot take the single-instance lock: %s\n",
                     platform::MutexFailure(error).c_str());
        std::fflush(stderr);
        ui::MessageBox(nullptr, kLockUnavailable, "Error", MB_OK | MB_ICONEXCLAMATION);
        g_exitStatus = 1;
        return FALSE;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The other copy owns it; ours is only an opened reference. Its
        // window comes to the front, so that the user sees it run.
        CloseHandle(hMutex);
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
        ui::MessageBox(nullptr, kLibraryMissing, "Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

    CSensorAdjustDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CSensorAdjustApp::ExitInstance() { return g_exitStatus; }
