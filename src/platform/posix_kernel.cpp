// Kernel services of the platform layer outside Windows.
#include "platform/handle_object.h"
#include "platform/handle_slots.h"
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// The mutex is an flock on a file in a folder of the user's own; closing
// the descriptor that holds it, or the end of the process, drops it.
struct LockState {
    int fd = -1;
};

platform::HandleSlots<LockState> g_locks;

HANDLE NewLock(const HostPortHandleOps* ops, int fd) {
    HANDLE lock = g_locks.Open(ops, LockState{fd});
    if (lock == nullptr) {
        ::close(fd);
    }
    return lock;
}

void LockClose(HANDLE self) {
    LockState state;
    if (g_locks.Retire(static_cast<platform::HandleSlots<LockState>::Slot*>(self), &state)) {
        ::close(state.fd);
    }
}

int LockNoTransfer(HANDLE, const void*, DWORD, DWORD*) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int LockNoRead(HANDLE, void*, DWORD, DWORD*) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

const HostPortHandleOps kLockOps = {LockNoTransfer, LockNoRead, LockClose};

// A file name from the mutex name: letters and digits kept, the rest '_'.
std::string LockFileBase(const char* name) {
    std::string file;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.';
        file += keep ? c : '_';
    }
    return file;
}

// A directory of ours that neither group nor others may write into.
bool IsPrivateDir(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folders the lock is looked for in; empty: the real ones.
std::string g_runtimeDirForTests;
std::string g_homeDirForTests;

std::string RuntimeDir() {
    return g_runtimeDirForTests.empty() ? "/run/user/" + std::to_string(::getuid()) : g_runtimeDirForTests;
}

// The home folder from the password database, or "".
std::string HomeDir() {
    if (!g_homeDirForTests.empty()) return g_homeDirForTests;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

// The runtime folder when it is ours with mode 0700, else a folder of our
// own in the home folder's .cache, made with mode 0700; both follow from the
// user id alone, so one user has one lock whatever the environment. Never a
// shared folder such as /tmp, where another user could take the name first.
// "" when there is no such folder.
std::string FindLockFolder() {
    const std::string runtime = RuntimeDir();
    struct stat info {};
    if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 07777) == 0700) {
        return runtime;
    }
    const std::string home = HomeDir();
    if (home.empty() || !IsPrivateDir(home)) {
        return "";
    }
    const std::string cache = home + "/.cache";
    ::mkdir(cache.c_str(), 0700);  // an existing one is checked below
    if (!IsPrivateDir(cache)) {
        return "";
    }
    const std::string dir = cache + "/rx8140kt";
    ::mkdir(dir.c_str(), 0700);
    return IsPrivateDir(dir) ? dir : "";
}

// The activation socket of mutex `name` beside its lock file; false when
// there is no lock folder or the path does not fit.
bool ActivationAddress(const char* name, sockaddr_un* address) {
    const std::string dir = FindLockFolder();
    if (dir.empty() || name == nullptr) return false;
    const std::string path = dir + "/" + LockFileBase(name) + ".activate";
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

HostPortHandle* AsHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    HostPortHandle* handle = static_cast<HostPortHandle*>(h);
    return handle->ops != nullptr ? handle : nullptr;
}

// The result of a handle's transfer as WriteFile and ReadFile give it. A
// count past the length asked is no count at all: a failed call.
BOOL TransferResult(int ok, DWORD count, DWORD length, LPDWORD moved) {
    if (count > length) {
        ok = 0;
        count = 0;
        SetLastError(ERROR_GEN_FAILURE);
    }
    if (moved != nullptr) *moved = count;
    if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
    return ok ? TRUE : FALSE;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string dir = FindLockFolder();
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const std::string path = dir + "/" + LockFileBase(name) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        // Not a file of ours (someone else's file in a shared folder).
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Another holder: as Windows opens the existing mutex, the handle
        // refers to the same lock file but holds no lock of its own.
        SetLastError(ERROR_ALREADY_EXISTS);
        return NewLock(&kLockOps, fd);
    }
    SetLastError(ERROR_SUCCESS);
    return NewLock(&kLockOps, fd);
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = ::dlsym(module, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED) {
    DWORD count = 0;
    HostPortHandle* handle = AsHandle(file);
    if (handle == nullptr || handle->ops->write == nullptr || (data == nullptr && length != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (written != nullptr) *written = 0;
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);  // the operation's own code, or none
    const int ok = handle->ops->write(file, data, length, &count);
    return TransferResult(ok, count, length, written);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED) {
    DWORD count = 0;
    HostPortHandle* handle = AsHandle(file);
    if (handle == nullptr || handle->ops->read == nullptr || (buffer == nullptr && length != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (read != nullptr) *read = 0;
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);  // the operation's own code, or none
    const int ok = handle->ops->read(file, buffer, length, &count);
    return TransferResult(ok, count, length, read);
}

BOOL CloseHandle(HANDLE object) {
    HostPortHandle* handle = AsHandle(object);
    if (handle == nullptr || handle->ops->close == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handle->ops->close(object);
    return TRUE;
}

namespace platform {

std::string LockFolder() { return FindLockFolder(); }

std::string LockFolderCandidates() { return RuntimeDir() + " or " + HomeDir() + "/.cache/rx8140kt"; }

int ListenForActivation(const char* name) {
    sockaddr_un address{};
    if (!ActivationAddress(name, &address)) return -1;
    // Only the holder of the mutex gets here: a socket left by an earlier
    // holder is replaced, anything else at the name is left alone.
    struct stat info {};
    if (::lstat(address.sun_path, &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || ::unlink(address.sun_path) != 0) return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void StopListeningForActivation(int fd, const char* name) {
    if (fd < 0) return;
    sockaddr_un address{};
    if (ActivationAddress(name, &address)) ::unlink(address.sun_path);
    ::close(fd);
}

bool TakeActivationRequests(int fd) {
    bool any = false;
    for (int peer; (peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(peer);  // the connection is the whole request
        any = true;
    }
    return any;
}

bool RequestActivation(const char* name) {
    sockaddr_un address{};
    if (!ActivationAddress(name, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Never waits: a holder that does not listen, or whose queue is full,
    // is not asked.
    const bool asked = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return asked;
}

void SetLockFoldersForTests(const std::string& runtimeDir, const std::string& homeDir) {
    g_runtimeDirForTests = runtimeDir;
    g_homeDirForTests = homeDir;
}

}  // namespace platform
