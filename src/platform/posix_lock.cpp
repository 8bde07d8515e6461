// The named mutex outside Windows: a per-user lock file and the folder it
// is kept in.
#include "platform/handle_slots.h"
#include "platform/mutex_holder.h"
#include "platform/platform.h"
#include "platform/posix_lock_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// The mutex is an flock on a file in a folder of the user's own; closing
// the descriptor that holds it, or the end of the process, drops it. Its
// holder writes its process id into the file, for the messages of those it
// keeps out.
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

// A directory of ours that neither group nor others may write into; a
// symlink counts as the folder it resolves to.
bool IsPrivateDir(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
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
    if (::stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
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

}  // namespace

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
    const std::string path = dir + "/" + platform::LockFileBase(name) + ".lock";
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
    // The id is only for messages: a failure to write it changes nothing.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        static_cast<void>(written);
    }
    SetLastError(ERROR_SUCCESS);
    return NewLock(&kLockOps, fd);
}

namespace platform {

// A file name from the mutex name: letters, digits, - and . kept, the rest '_'.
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

std::string LockFolder() { return FindLockFolder(); }

bool MutexHeld(const char* name, DWORD* processId) {
    *processId = 0;
    const std::string dir = FindLockFolder();
    if (dir.empty() || name == nullptr) {
        return false;
    }
    const std::string path = dir + "/" + LockFileBase(name) + ".lock";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A shared lock is refused only while a holder has the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return false;
    }
    const bool held = errno == EWOULDBLOCK;
    char text[24] = {};
    const ssize_t got = held ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    ::close(fd);
    if (got > 0) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(text, &end, 10);
        if (end != text && *end == '\n' && pid > 0 && pid <= 0x7FFFFFFFul) {
            *processId = static_cast<DWORD>(pid);
        }
    }
    return held;
}

std::string LockFolderCandidates() {
    const std::string home = HomeDir();
    if (home.empty()) {
        return RuntimeDir() + ", and the user has no home folder in the password database for ~/.cache/rx8140kt";
    }
    return RuntimeDir() + " or " + home + "/.cache/rx8140kt";
}

void SetLockFoldersForTests(const std::string& runtimeDir, const std::string& homeDir) {
    g_runtimeDirForTests = runtimeDir;
    g_homeDirForTests = homeDir;
}

}  // namespace platform
