// For a test whose device node's mode must count: a work folder of its own
// in /tmp (TMPDIR points there, whatever the caller set, since nobody may
// not write where it pointed) and, when run as root, the switch to nobody,
// since root may open any node.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace usbtest {

constexpr int kSkipped = 77;

// Runs `test` with the work folder; its result, 77 (skipped) when root
// cannot be dropped, 1 when the folder cannot be made.
template <typename Test>
int RunAsNobody(const char* folderPrefix, Test test) {
    constexpr uid_t kNobody = 65534;
    std::string work = std::string("/tmp/") + folderPrefix + ".XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) {
        std::printf("FAILED: cannot make a work folder in /tmp\n");
        return 1;
    }
    const bool root = ::geteuid() == 0;
    if (root && ::chown(work.c_str(), kNobody, kNobody) != 0) {
        ::rmdir(work.c_str());
        std::printf("FAILED: cannot give the work folder to nobody\n");
        return 1;
    }
    ::setenv("TMPDIR", work.c_str(), 1);
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
                 ::geteuid() == 0)) {
        ::rmdir(work.c_str());
        std::printf("SKIPPED: cannot drop root, so the node's mode would not count\n");
        return kSkipped;
    }
    const int result = test(work);
    ::rmdir(work.c_str());
    return result;
}

}  // namespace usbtest
