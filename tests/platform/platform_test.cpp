#include "platform/handle_object.h"
#include "platform/mutex_holder.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// A fresh folder of the user's own (mode 0700), removed with its contents.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rx-platform-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) m_dir = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string MakeDir(const std::string& name, mode_t mode) const {
        const std::string path = Path(name);
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }

private:
    std::string m_dir;
};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The lock looked for in `runtime` (standing for /run/user/<uid>) and then
// `home` (the password database's home folder), for one test.
class ScopedLockFolders {
public:
    ScopedLockFolders(const std::string& runtime, const std::string& home) {
        platform::SetLockFoldersForTests(runtime, home);
    }
    ~ScopedLockFolders() { platform::SetLockFoldersForTests("", ""); }
};

TEST(NamedMutex, SecondHolderSeesAlreadyExistsUntilTheFirstIsClosed) {
    TempDir dir;
    ScopedLockFolders folders(dir.MakeDir("runtime", 0700), dir.Path("no-home"));
    const char* name = "RX-8140KT color sensor adjustment tool";

    HANDLE first = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

    HANDLE second = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));

    // Another name is another mutex.
    HANDLE other = CreateMutexA(nullptr, TRUE, "another tool");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(other);

    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
}

// The holder is found without taking the lock, and named by the process id
// it wrote; a lock file left by a holder that is gone names no one.
TEST(NamedMutex, HolderIsFoundWithItsProcessId) {
    TempDir dir;
    const std::string runtime = dir.MakeDir("runtime", 0700);
    ScopedLockFolders folders(runtime, dir.Path("no-home"));
    const char* name = "rx-mutex-test";
    DWORD pid = 1;
    EXPECT_FALSE(platform::MutexHeld(name, &pid)) << "no lock file yet";
    EXPECT_EQ(pid, 0u);

    HANDLE holder = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(platform::MutexHeld(name, &pid));
    EXPECT_EQ(pid, static_cast<DWORD>(::getpid()));
    // The probe took nothing: a second copy still sees the holder, and the
    // holder's id is still there.
    HANDLE second = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(second);
    EXPECT_TRUE(platform::MutexHeld(name, &pid));
    EXPECT_EQ(pid, static_cast<DWORD>(::getpid()));

    CloseHandle(holder);
    EXPECT_FALSE(platform::MutexHeld(name, &pid)) << "the file remains, but no one holds it";

    // A holder whose file holds no process id (an older copy): held, id unknown.
    const std::string file = runtime + "/rx-mutex-test.lock";
    std::ofstream(file, std::ios::trunc) << "not a number\n";
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(platform::MutexHeld(name, &pid));
    EXPECT_EQ(pid, 0u);
    ::close(fd);
}

// Descriptors of this process open on `path`.
int OpenDescriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// The second holder's handle opens the existing mutex, as on Windows: it
// refers to the lock file itself, and closing it leaves the first's lock.
TEST(NamedMutex, SecondHandleRefersToTheSameLockAndClosesOnlyItself) {
    TempDir dir;
    const std::string runtime = dir.MakeDir("runtime", 0700);
    ScopedLockFolders folders(runtime, dir.Path("no-home"));
    const std::string lockFile = runtime + "/rx-mutex-test.lock";

    HANDLE first = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 1);
    HANDLE second = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 2);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 1);

    HANDLE third = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "closing the second dropped the first's lock";
    CloseHandle(third);
    CloseHandle(first);
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 0);
}

// A closed mutex handle fails a second close, and its slot is reused only
// later, so that the handles of many opens stay few.
TEST(NamedMutex, SecondCloseFailsAndClosedHandlesAreReused) {
    TempDir dir;
    ScopedLockFolders folders(dir.MakeDir("runtime", 0700), dir.Path("no-home"));
    HANDLE first = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(CloseHandle(first));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    std::set<HANDLE> seen;
    for (int i = 0; i < 1000; ++i) {
        HANDLE h = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
        ASSERT_NE(h, nullptr);
        EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS) << "a closed handle kept its lock";
        seen.insert(h);
        EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_LT(seen.size(), 100u) << "closed handles are never reused";
}

enum class Runtime { Private, Missing, GroupReadable, WorldWritable, Symlink, SymlinkToShared, HomeSymlink,
                     CacheSymlink };

struct LockPlaceCase {
    const char* name;
    friend void PrintTo(const LockPlaceCase& c, std::ostream* os) { *os << c.name; }
    Runtime runtime;
    const char* folder;  // where the lock goes, under the test's folder
};

class LockPlace : public ::testing::TestWithParam<LockPlaceCase> {};

// The runtime folder when it is ours with mode 0700, else a folder of the
// user's own under the home folder's .cache, made with mode 0700. The
// environment does not move it.
TEST_P(LockPlace, IsAFolderOnlyTheUserCanWrite) {
    const LockPlaceCase& c = GetParam();
    TempDir dir;
    const std::string home = dir.MakeDir("home", 0755);
    switch (c.runtime) {
        case Runtime::Private: dir.MakeDir("runtime", 0700); break;
        case Runtime::Missing: break;
        case Runtime::GroupReadable: dir.MakeDir("runtime", 0750); break;
        case Runtime::WorldWritable: dir.MakeDir("runtime", 0777); break;
        case Runtime::Symlink:
            ASSERT_EQ(::symlink(dir.MakeDir("elsewhere", 0700).c_str(), dir.Path("runtime").c_str()), 0);
            break;
        case Runtime::SymlinkToShared:
            ASSERT_EQ(::symlink(dir.MakeDir("shared", 0777).c_str(), dir.Path("runtime").c_str()), 0);
            break;
        // The runtime folder is missing; the home folder, or its .cache, is
        // a symlink to a private folder of the user's.
        case Runtime::HomeSymlink:
            ASSERT_EQ(::symlink(dir.MakeDir("real-home", 0700).c_str(), dir.Path("linked-home").c_str()), 0);
            break;
        case Runtime::CacheSymlink:
            ASSERT_EQ(::symlink(dir.MakeDir("real-cache", 0700).c_str(), dir.Path("home/.cache").c_str()), 0);
            break;
    }
    ScopedLockFolders folders(dir.Path("runtime"), c.runtime == Runtime::HomeSymlink ? dir.Path("linked-home") : home);
    const std::string name = "rx-mutex-test";

    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    const std::string folder = dir.Path(c.folder);
    EXPECT_EQ(platform::LockFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name + ".lock")) << folder;
    CloseHandle(second);
    CloseHandle(first);
}

INSTANTIATE_TEST_SUITE_P(
    Places, LockPlace,
    ::testing::Values(LockPlaceCase{"runtime_private", Runtime::Private, "runtime"},
                      LockPlaceCase{"runtime_missing", Runtime::Missing, "home/.cache/rx8140kt"},
                      LockPlaceCase{"runtime_group_readable", Runtime::GroupReadable, "home/.cache/rx8140kt"},
                      LockPlaceCase{"runtime_world_writable", Runtime::WorldWritable, "home/.cache/rx8140kt"},
                      LockPlaceCase{"runtime_a_symlink_to_a_private_folder", Runtime::Symlink, "runtime"},
                      LockPlaceCase{"runtime_a_symlink_to_a_shared_folder", Runtime::SymlinkToShared,
                                    "home/.cache/rx8140kt"},
                      LockPlaceCase{"home_a_symlink", Runtime::HomeSymlink, "linked-home/.cache/rx8140kt"},
                      LockPlaceCase{"cache_a_symlink", Runtime::CacheSymlink, "home/.cache/rx8140kt"}),
    [](const ::testing::TestParamInfo<LockPlaceCase>& param) { return std::string(param.param.name); });

// A home, cache or lock folder that others could write, or no home at all,
// leaves no private place: no lock is made, and the error says so.
TEST(NamedMutex, RefusesAFolderOthersCanWrite) {
    const struct {
        const char* name;
        mode_t homeMode;        // 0: no home folder
        mode_t cacheMode;       // 0: not made beforehand
        mode_t lockFolderMode;  // 0: not made beforehand
        bool cacheLinked;       // .cache a symlink to a folder of cacheMode
    } cases[] = {{"no_home", 0, 0, 0, false},
                 {"cache_a_symlink_to_a_shared_folder", 0700, 0777, 0, true},
                 {"home_world_writable", 0777, 0, 0, false},
                 {"cache_world_writable", 0700, 0777, 0, false},
                 {"cache_group_writable", 0700, 0770, 0, false},
                 {"lock_folder_world_writable", 0700, 0700, 0777, false}};
    for (const auto& c : cases) {
        TempDir dir;
        if (c.homeMode != 0) dir.MakeDir("home", c.homeMode);
        if (c.cacheLinked) {
            ASSERT_EQ(::symlink(dir.MakeDir("shared", c.cacheMode).c_str(), dir.Path("home/.cache").c_str()), 0);
        } else if (c.cacheMode != 0) {
            dir.MakeDir("home/.cache", c.cacheMode);
        }
        if (c.lockFolderMode != 0) dir.MakeDir("home/.cache/rx8140kt", c.lockFolderMode);
        ScopedLockFolders folders(dir.Path("runtime"), dir.Path("home"));

        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateMutexA(nullptr, TRUE, "rx-mutex-test"), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << c.name;
        EXPECT_EQ(platform::LockFolder(), "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.Path("home/.cache/rx8140kt/rx-mutex-test.lock"))) << c.name;
    }
}

// The holder of a mutex listens beside its lock file; a request is a bare
// connection that never waits, and a socket left by an earlier holder is
// replaced while anything else at its name is left alone.
TEST(Activation, RequestReachesTheListeningHolderOnly) {
    TempDir dir;
    const std::string runtime = dir.MakeDir("runtime", 0700);
    ScopedLockFolders folders(runtime, dir.Path("no-home"));
    const char* name = "rx-mutex-test";
    EXPECT_FALSE(platform::RequestActivation(name)) << "asked with no holder listening";

    int fd = platform::ListenForActivation(name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ModeOf(runtime), 0700u);
    EXPECT_FALSE(platform::TakeActivationRequests(fd));
    EXPECT_TRUE(platform::RequestActivation(name));
    EXPECT_TRUE(platform::RequestActivation(name));
    EXPECT_TRUE(platform::TakeActivationRequests(fd));
    EXPECT_FALSE(platform::TakeActivationRequests(fd)) << "both requests are taken at once";
    ::close(fd);  // as a holder that ended without removing its socket

    EXPECT_FALSE(platform::RequestActivation(name)) << "a stale socket answered";
    fd = platform::ListenForActivation(name);
    ASSERT_GE(fd, 0) << "the stale socket was not replaced";
    EXPECT_TRUE(platform::RequestActivation(name));
    EXPECT_TRUE(platform::TakeActivationRequests(fd));
    platform::StopListeningForActivation(fd, name);
    const std::string socketPath = runtime + "/rx-mutex-test.activate";
    EXPECT_FALSE(std::filesystem::exists(socketPath));

    ASSERT_EQ(::mkdir(socketPath.c_str(), 0700), 0);
    EXPECT_EQ(platform::ListenForActivation(name), -1);
    EXPECT_TRUE(std::filesystem::is_directory(socketPath)) << "a folder at the name was removed";
}

TEST(HandleIo, InvalidHandlesFailWithoutACrash) {
    HostPortHandle noOps{nullptr};
    HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, &noOps};
    for (HANDLE handle : bad) {
        unsigned char buffer[4] = {};
        DWORD count = 99;
        EXPECT_FALSE(WriteFile(handle, buffer, 4, &count, nullptr));
        EXPECT_EQ(count, 0u);
        count = 99;
        EXPECT_FALSE(ReadFile(handle, buffer, 4, &count, nullptr));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(CloseHandle(handle));
    }
}

// A handle whose transfers fail, with or without an error code of their own.
struct FailingHandle {
    HostPortHandle base;
    DWORD error;  // ERROR_SUCCESS: the operation sets none
};

int FailingWrite(HANDLE self, const void*, DWORD, DWORD*) {
    const DWORD error = static_cast<FailingHandle*>(self)->error;
    if (error != ERROR_SUCCESS) SetLastError(error);
    return 0;
}

int FailingRead(HANDLE self, void*, DWORD, DWORD* read) { return FailingWrite(self, nullptr, 0, read); }

void NoClose(HANDLE) {}

const HostPortHandleOps kFailingOps = {FailingWrite, FailingRead, NoClose};

// A failed transfer reports its own error, never one left by an earlier call.
TEST(HandleIo, FailedTransferReportsItsOwnError) {
    const struct {
        DWORD ownError;
        DWORD expected;
    } cases[] = {{ERROR_SUCCESS, ERROR_GEN_FAILURE}, {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}};
    for (const auto& c : cases) {
        FailingHandle handle{{&kFailingOps}, c.ownError};
        unsigned char buffer[4] = {};
        DWORD count = 99;
        SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(WriteFile(&handle, buffer, 4, &count, nullptr));
        EXPECT_EQ(GetLastError(), c.expected) << "write, own error " << c.ownError;
        SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(ReadFile(&handle, buffer, 4, &count, nullptr));
        EXPECT_EQ(GetLastError(), c.expected) << "read, own error " << c.ownError;
    }
}

// A handle whose transfers succeed and report one byte more than asked.
int OverReportingWrite(HANDLE, const void*, DWORD length, DWORD* written) {
    *written = length + 1;
    return 1;
}

int OverReportingRead(HANDLE, void*, DWORD length, DWORD* read) {
    return OverReportingWrite(nullptr, nullptr, length, read);
}

const HostPortHandleOps kOverReportingOps = {OverReportingWrite, OverReportingRead, NoClose};

// No caller ever sees a count past its length: such a transfer fails.
TEST(HandleIo, CountAboveTheLengthAskedIsAFailedTransfer) {
    HostPortHandle handle{&kOverReportingOps};
    unsigned char buffer[4] = {};
    DWORD count = 99;
    EXPECT_FALSE(WriteFile(&handle, buffer, 4, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    count = 99;
    EXPECT_FALSE(ReadFile(&handle, buffer, 4, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

TEST(LibraryLoading, MissingLibraryAndExportGiveNull) {
    EXPECT_EQ(LoadLibraryA("libHostPortLib-absent.so.1"), nullptr);
    HMODULE complete = LoadLibraryA(RX_TEST_LIBS_DIR "/complete/libHostPortLib.so.1");
    ASSERT_NE(complete, nullptr);
    EXPECT_NE(GetProcAddress(complete, "SetVenderID"), nullptr);
    // Export names are case-sensitive.
    EXPECT_EQ(GetProcAddress(complete, "setvenderid"), nullptr);
    EXPECT_TRUE(FreeLibrary(complete));
    EXPECT_EQ(GetProcAddress(nullptr, "SetVenderID"), nullptr);
}

}  // namespace
