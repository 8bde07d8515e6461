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
        return FALSE;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The other copy owns it; ours is only an opened reference.
        CloseHandle(hMutex);
        return FALSE;
    }
    g_hInstanceMutex = hMutex;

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
