#include "link/library_search.h"

#include "platform/platform.h"

#ifdef _WIN32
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

}  // namespace

void RemoveCurrentDirectoryFromLibrarySearch() {
    const std::string folder = ApplicationFolder();
    if (folder.empty() || !::SetDllDirectoryA(folder.c_str())) {
        ::SetDllDirectoryA("");
    }
}
#else
void RemoveCurrentDirectoryFromLibrarySearch() {}
#endif
