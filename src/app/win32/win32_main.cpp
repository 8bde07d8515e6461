// Entry point of the Windows executable: a safe library search, the common
// controls, the Win32 backend, then the application's start-up.
#include "link/library_search.h"
#include "ui/framework.h"
#include "ui/win32/win32_backend.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RemoveCurrentDirectoryFromLibrarySearch();

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

    ui::win32::Win32Backend backend(instance);
    ui::SetBackend(&backend);
    const int result = ui::RunApplication();
    ui::SetBackend(nullptr);
    return result;
}
