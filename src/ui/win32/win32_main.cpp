// Entry point of the Windows executable: a safe library search, the common
// controls, the Win32 backend, then the application's start-up.
#include "ui/framework.h"
#include "ui/win32/win32_backend.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// The folder of the executable, without a trailing separator; empty if it
// cannot be had.
std::string ApplicationFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            const std::string file(path.data(), length);
            const std::size_t slash = file.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : file.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

// A library loaded by its bare name must not come from the current
// directory, where anyone can plant a file of that name. Naming a library
// directory takes the current directory out of the search; naming the
// application folder adds nothing new, so the search stays the application
// folder, the system folders and PATH. (An empty name would do the same on
// Windows, but Wine then keeps the current directory.)
void RemoveCurrentDirectoryFromLibrarySearch() {
    const std::string folder = ApplicationFolder();
    if (folder.empty() || !::SetDllDirectoryA(folder.c_str())) {
        ::SetDllDirectoryA("");
    }
}

}  // namespace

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
