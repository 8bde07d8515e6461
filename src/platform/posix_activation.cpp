// Activation requests of a named mutex outside Windows: a local socket
// beside its lock file.
#include "platform/platform.h"
#include "platform/posix_lock_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The activation socket of mutex `name` beside its lock file; false when
// there is no lock folder or the path does not fit.
bool ActivationAddress(const char* name, sockaddr_un* address) {
    const std::string dir = platform::LockFolder();
    if (dir.empty() || name == nullptr) return false;
    const std::string path = dir + "/" + platform::LockFileBase(name) + ".activate";
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

namespace platform {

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

}  // namespace platform
