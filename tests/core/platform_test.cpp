/*
 * Exercises a Windows-style API for named mutexes, handle transfers and library loading on a POSIX
 * system. The mutex tests choose the lock folder through XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME,
 * which a guard object restores, and then look at lock files, folder modes and open descriptors
 * inside a temporary folder. The transfer tests hand WriteFile and ReadFile small handle objects
 * with operation tables of their own. The last error is state shared by these calls, so it is read
 * right after the call it belongs to.
 */
#include "platform/handle_object.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Sets (or, with nullptr, unsets) environment variables for one test and
// restores them afterwards.
class ScopedEnv {
public:
    // Undoes the changes in reverse, so that a name set twice ends at its first saved value. With
    // A unset, Set(A, x) and Set(A, y) save "unset" and "x"; going back sets x and then unsets A.
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->hadValue) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, because that call may change what the
        // pointer from getenv refers to.
        m_saved.push_back({name, old != nullptr ? old : "", old != nullptr});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        // Tells an unset variable from one set to an empty string, as both are saved with an empty
        // value.
        bool hadValue;
    };
    std::vector<Saved> m_saved;
};

// A fresh folder of the user's own (mode 0700), removed with its contents.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/rx-platform-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) m_dir = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        // Emptying a folder needs write and search access to it. Errors go into the ignored code,
        // since a destructor must not throw.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Makes one level only, so "cache" has to exist before "cache/rx8140kt" is asked for.
    std::string MakeDir(const std::string& name, mode_t mode) const {
        const std::string path = Path(name);
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022. chmod sets the exact
        // bits, which the cases with writable folders depend on.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }

private:
    std::string m_dir;
};

// Gives the permission bits without the file type, and 0 when stat fails, so a missing folder does
// not compare equal to 0700.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(NamedMutex, SecondHolderSeesAlreadyExistsUntilTheFirstIsClosed) {
    TempDir dir;
    ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", dir.MakeDir("runtime", 0700).c_str());
    const char* name = "RX-8140KT color sensor adjustment tool";

    HANDLE first = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(first, nullptr);
    // The handle is non-null for a new and for an existing mutex alike; only the last error tells
    // the two apart.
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
    // Both earlier handles on this name are closed by now, so the same call counts as the first
    // holder again.
    HANDLE again = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
}

// Descriptors of this process open on `path`.
int OpenDescriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The link text is compared as it stands, so `path` must be absolute and without symlinks.
        // The iterator's own descriptor points to the /proc folder and does not count.
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// The second holder's handle opens the existing mutex, as on Windows: it
// refers to the lock file itself, and closing it leaves the first's lock.
TEST(NamedMutex, SecondHandleRefersToTheSameLockAndClosesOnlyItself) {
    TempDir dir;
    ScopedEnv env;
    const std::string runtime = dir.MakeDir("runtime", 0700);
    env.Set("XDG_RUNTIME_DIR", runtime.c_str());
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

    // A third open is the probe for the first's lock: with POSIX record locks, for one, closing
    // any descriptor on a file drops every lock the process holds on it.
    HANDLE third = CreateMutexA(nullptr, TRUE, "rx-mutex-test");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "closing the second dropped the first's lock";
    CloseHandle(third);
    CloseHandle(first);
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 0);
}

// What XDG_RUNTIME_DIR names in a case: nothing, a folder of mode 0700 or one of mode 0777.
enum class Runtime { Unset, Private, WorldWritable };
// What XDG_CACHE_HOME holds. The case with a relative path expects the same folder as the one with
// the variable unset, home/.cache.
enum class Cache { Set, Unset, Relative };

struct LockPlaceCase {
    const char* name;
    // GoogleTest finds this through argument-dependent lookup and prints the case's name instead
    // of the bytes of the struct.
    friend void PrintTo(const LockPlaceCase& c, std::ostream* os) { *os << c.name; }
    Runtime runtime;
    Cache cache;
    const char* folder;  // where the lock goes, under the test's folder
};

class LockPlace : public ::testing::TestWithParam<LockPlaceCase> {};

// Without a private runtime folder the lock goes into a folder of the
// user's own under the cache folder, made with mode 0700; a file planted
// at a predictable name in /tmp is never looked at.
TEST_P(LockPlace, IsAFolderOnlyTheUserCanWrite) {
    const LockPlaceCase& c = GetParam();
    TempDir dir;
    ScopedEnv env;
    // Only the home folder is made here; .cache and the lock folder below it have to come from
    // CreateMutexA.
    env.Set("HOME", dir.MakeDir("home", 0755).c_str());
    dir.MakeDir("cache", 0700);
    // The temporary string behind c_str() lives until the end of the whole statement, so the
    // pointer is still good inside Set.
    env.Set("XDG_CACHE_HOME", c.cache == Cache::Set        ? dir.Path("cache").c_str()
                              : c.cache == Cache::Relative ? "relative/cache"
                                                           : nullptr);
    if (c.runtime == Runtime::Unset) {
        env.Set("XDG_RUNTIME_DIR", nullptr);
    } else {
        env.Set("XDG_RUNTIME_DIR",
                dir.MakeDir("runtime", c.runtime == Runtime::Private ? 0700 : 0777).c_str());
    }

    // Another user's file at the name of a shared folder: here a symlink.
    const std::string name = "rx-mutex-test-" + std::to_string(::getpid());
    const std::string planted = "/tmp/" + std::to_string(::getuid()) + "-" + name + ".lock";
    // Not created, so the planted link dangles: opening it with O_CREAT would create this file,
    // and the access check further down would find it.
    const std::string target = dir.Path("target");
    ::unlink(planted.c_str());
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);

    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    // From here on failures do not end the test, since an ASSERT would return before the unlink
    // and leave the link in /tmp. The handles are therefore tested for null before they are
    // closed.
    EXPECT_NE(first, nullptr) << "a planted file keeps the tool from starting";
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    const std::string folder = dir.Path(c.folder);
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name + ".lock")) << folder;
    if (c.runtime == Runtime::WorldWritable) {
        EXPECT_FALSE(std::filesystem::exists(dir.Path("runtime") + "/" + name + ".lock"));
    }
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the planted symlink was followed";

    if (second != nullptr) CloseHandle(second);
    if (first != nullptr) CloseHandle(first);
    ::unlink(planted.c_str());
}

// The last argument turns the case's name into the test's name, where GoogleTest accepts letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Places, LockPlace,
    ::testing::Values(
        LockPlaceCase{"runtime_unset_cache_set", Runtime::Unset, Cache::Set, "cache/rx8140kt"},
        LockPlaceCase{"runtime_unset_cache_unset", Runtime::Unset, Cache::Unset, "home/.cache/rx8140kt"},
        LockPlaceCase{"runtime_unset_cache_relative", Runtime::Unset, Cache::Relative,
                      "home/.cache/rx8140kt"},
        LockPlaceCase{"runtime_world_writable", Runtime::WorldWritable, Cache::Set, "cache/rx8140kt"},
        LockPlaceCase{"runtime_private", Runtime::Private, Cache::Set, "runtime"}),
    [](const ::testing::TestParamInfo<LockPlaceCase>& param) { return std::string(param.param.name); });

// A folder that others could write, or that is not the user's, is refused:
// no lock is made there.
TEST(NamedMutex, RefusesACacheFolderOthersCanWrite) {
    // The first two cases spoil the cache folder itself. In the third it is private, and only the
    // lock folder already inside it is open to others.
    const struct {
        const char* name;
        mode_t cacheMode;
        mode_t lockFolderMode;  // 0: not made beforehand
    } cases[] = {{"cache_world_writable", 0777, 0},
                 {"cache_group_writable", 0770, 0},
                 {"lock_folder_world_writable", 0700, 0777}};
    for (const auto& c : cases) {
        TempDir dir;
        ScopedEnv env;
        env.Set("XDG_RUNTIME_DIR", nullptr);
        // A private home is at hand, yet the call has to fail and not fall back to a folder below
        // it.
        env.Set("HOME", dir.MakeDir("home", 0700).c_str());
        env.Set("XDG_CACHE_HOME", dir.MakeDir("cache", c.cacheMode).c_str());
        if (c.lockFolderMode != 0) dir.MakeDir("cache/rx8140kt", c.lockFolderMode);

        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateMutexA(nullptr, TRUE, "rx-mutex-test"), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.Path("cache/rx8140kt/rx-mutex-test.lock"))) << c.name;
    }
}

TEST(HandleIo, InvalidHandlesFailWithoutACrash) {
    HostPortHandle noOps{nullptr};
    // Three kinds of bad handle: null, the invalid value, and an object whose pointer to its
    // operations is null.
    HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, &noOps};
    for (HANDLE handle : bad) {
        unsigned char buffer[4] = {};
        // Starts at 99 so that a later 0 can only have been written by the call.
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
    // Has to stay the first member: the same address is used as a HostPortHandle by the caller and
    // cast to FailingHandle by the operations.
    HostPortHandle base;
    DWORD error;  // ERROR_SUCCESS: the operation sets none
};

int FailingWrite(HANDLE self, const void*, DWORD, DWORD*) {
    const DWORD error = static_cast<FailingHandle*>(self)->error;
    if (error != ERROR_SUCCESS) SetLastError(error);
    return 0;
}

int FailingRead(HANDLE self, void*, DWORD, DWORD* read) { return FailingWrite(self, nullptr, 0, read); }

// The handles of these tests are local variables, so there is nothing to release.
void NoClose(HANDLE) {}

const HostPortHandleOps kFailingOps = {FailingWrite, FailingRead, NoClose};

// A failed transfer reports its own error, never one left by an earlier call.
TEST(HandleIo, FailedTransferReportsItsOwnError) {
    // An operation that sets no error must yield ERROR_GEN_FAILURE, and one that sets
    // ERROR_ACCESS_DENIED must keep it.
    const struct {
        DWORD ownError;
        DWORD expected;
    } cases[] = {{ERROR_SUCCESS, ERROR_GEN_FAILURE}, {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}};
    for (const auto& c : cases) {
        FailingHandle handle{{&kFailingOps}, c.ownError};
        unsigned char buffer[4] = {};
        DWORD count = 99;
        // Plants a stale error, which would show up below if the call did not clear or replace it.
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
    // Claims success, so the count alone gives the transfer away: 5 bytes for the 4 asked.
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
    // A null module has to give null and not a search through the libraries already loaded.
    EXPECT_EQ(GetProcAddress(nullptr, "SetVenderID"), nullptr);
}

}  // namespace
