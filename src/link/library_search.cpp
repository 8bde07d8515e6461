/*
 * Loads the interface library, keeps the reason when that fails, and lists the files the load
 * could have taken. LoadInterfaceLibrary stores the failure in file-level variables that
 * LastLoaderMessage turns into text later, so the message survives other system calls in between.
 * On Windows one full path is built from the application's folder, and both the load and the
 * candidate list use it; elsewhere the dynamic loader searches, and its folder list is asked for
 * to repeat that search.
 */
#include "link/library_search.h"

#include <cstdio>

#ifdef _WIN32

namespace {

// The file and the error code of the last failed load.
std::wstring g_lastLoadPath;
// Set together with the path and only by a failed load; a later success leaves both as they were.
DWORD g_lastLoadError = ERROR_SUCCESS;

// Converts in two passes, the first for the size. The length is passed explicitly, so no NUL is
// counted and none has to be cut off.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    }
    return out;
}

// The library's file name as given (ASCII in practice), widened.
std::wstring Widen(LPCSTR text) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The size includes the closing NUL, which the resize below removes. A failed conversion gets
    // one character, so the same resize leaves an empty string.
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], size);
    }
    out.resize(out.size() - 1);
    return out;
}

// The folder of the executable, without a trailing separator; empty if it
// cannot be had. Wide: an ANSI name of a folder outside the code page is
// lossy, and may even name another folder.
std::wstring ApplicationFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A path that did not fit returns the full buffer size, so only a smaller length is a
        // whole path. The buffer grows from 260 to 520 and so on up to 33280, past the longest
        // path Windows allows, and then the loop gives up.
        if (length < path.size()) {
            const std::wstring file(path.data(), length);
            const std::size_t slash = file.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// The colon counts as well: "C:x.dll" names a drive and must not be put behind another folder.
bool HasFolder(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

// The file a load of `fileName` takes: a bare name in the application folder.
std::wstring LibraryPath(LPCSTR fileName) {
    const std::wstring name = Widen(fileName);
    if (HasFolder(name)) {
        return name;
    }
    const std::wstring folder = ApplicationFolder();
    // Without the folder the result is empty, not the bare name, which would set off the system's
    // own search through other folders.
    return folder.empty() ? std::wstring() : folder + L"\\" + name;
}

// LOAD_LIBRARY_SEARCH_* came with AddDllDirectory (Windows 8, and an update
// of Windows 7 and Vista).
bool HasSearchFlags() {
    // A function's presence is tested instead of a Windows version, because an update can add it
    // to an older system. kernel32 is in every process, so its handle needs no load and no
    // release.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    return kernel32 != nullptr && ::GetProcAddress(kernel32, "AddDllDirectory") != nullptr;
}

}  // namespace

HMODULE LoadInterfaceLibrary(LPCSTR fileName) {
    const std::wstring path = LibraryPath(fileName);
    HMODULE module = nullptr;
    if (path.empty()) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
    } else if (HasSearchFlags()) {
        // The path says where the library itself is; the flags limit where its dependencies are
        // looked for.
        module = ::LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        module = ::LoadLibraryW(path.c_str());
    }
    if (module == nullptr) {
        // Read before anything else, since the conversion in the next line could change the
        // thread's error code.
        g_lastLoadError = ::GetLastError();
        g_lastLoadPath = path.empty() ? Widen(fileName) : path;
    }
    return module;
}

std::string LastLoaderMessage() {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system puts a pointer into `text`, to be released by LocalFree.
    // IGNORE_INSERTS is needed because some system texts hold placeholders such as %1 and no
    // arguments are given.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        g_lastLoadError, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // System texts end in a line break, which would split the one-line message before the error
    // code.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    char code[32];
    std::snprintf(code, sizeof code, "error %lu", static_cast<unsigned long>(g_lastLoadError));
    return Utf8(g_lastLoadPath) + ": " + (message.empty() ? code : message + " (" + code + ")");
}

std::vector<std::string> LibraryCandidates(LPCSTR fileName) {
    const std::wstring path = LibraryPath(fileName);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    // At most one candidate here, as the load tries a single path. A folder of that name is no
    // library file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return {Utf8(path)};
}

void RemoveCurrentDirectoryFromLibrarySearch() {
    const std::wstring folder = ApplicationFolder();
    // The empty name is the second choice, for when the folder is unknown or the system refuses
    // it.
    if (folder.empty() || !::SetDllDirectoryW(folder.c_str())) {
        ::SetDllDirectoryW(L"");
    }
}

#else

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Kept as a copy because dlerror hands out each message once and its text may be overwritten by
// later loader calls.
std::string g_lastLoaderMessage;

// stat follows symbolic links, so the usual link from a library's short name to its versioned file
// counts as a file.
bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders the dynamic loader searches for a bare name, in its order.
std::vector<std::string> SearchFolders() {
    // A null name gives a handle for the main program, whose search path is the one wanted.
    void* self = ::dlopen(nullptr, RTLD_LAZY);
    std::vector<std::string> folders;
    Dl_serinfo size{};
    // dlinfo works in two steps: first the size and the number of folders, then the list itself,
    // into a buffer of that size whose header already holds both numbers. If a step fails, the
    // list stays empty.
    if (self != nullptr && ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<unsigned char> buffer(size.dls_size);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (::dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                // The names point into `buffer`, so they are copied before it goes out of scope.
                folders.emplace_back(info->dls_serpath[i].dls_name);
            }
        }
    }
    if (self != nullptr) {
        ::dlclose(self);
    }
    return folders;
}

}  // namespace

HMODULE LoadInterfaceLibrary(LPCSTR fileName) {
    HMODULE module = LoadLibraryA(fileName);
    if (module == nullptr) {
        // LoadLibraryA is dlopen here, and nothing has touched the loader since.
        const char* message = ::dlerror();
        g_lastLoaderMessage = message != nullptr ? message : "";
    }
    return module;
}

std::string LastLoaderMessage() { return g_lastLoaderMessage.empty() ? "no message" : g_lastLoaderMessage; }

std::vector<std::string> LibraryCandidates(LPCSTR fileName) {
    const std::string name = fileName != nullptr ? fileName : "";
    // With a slash in the name the loader takes it as a path and searches no folders.
    if (name.find('/') != std::string::npos) {
        return IsFile(name) ? std::vector<std::string>{name} : std::vector<std::string>{};
    }
    std::vector<std::string> files;
    for (const std::string& folder : SearchFolders()) {
        // An empty entry in the search path means the current directory, so it becomes "./" and
        // not a path from the root.
        const std::string path = (folder.empty() ? "." : folder) + "/" + name;
        if (IsFile(path)) {
            files.push_back(path);
        }
    }
    return files;
}

void RemoveCurrentDirectoryFromLibrarySearch() {}

#endif
