#include "platform/handle_object.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Points XDG_RUNTIME_DIR at a fresh folder (or unsets it) for one test.
class RuntimeDir {
public:
    explicit RuntimeDir(bool set) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) m_old = old;
        m_hadOld = old != nullptr;
        char tmpl[] = "/tmp/rx-runtime-XXXXXX";
        m_dir = mkdtemp(tmpl);
        if (set) {
            setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ~RuntimeDir() {
        if (m_hadOld) {
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

TEST(NamedMutex, SecondHolderSeesAlreadyExistsUntilTheFirstIsClosed) {
    RuntimeDir runtime(true);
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

TEST(NamedMutex, FallbackOutsideTheRuntimeDirRefusesAPlantedSymlink) {
    RuntimeDir runtime(false);
    const std::string name = "rx-mutex-test-" + std::to_string(::getpid());
    const std::string path = "/tmp/" + std::to_string(::getuid()) + "-" + name + ".lock";
    const std::string target = runtime.Dir() + "/target";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    EXPECT_EQ(CreateMutexA(nullptr, TRUE, name.c_str()), nullptr);
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the symlink was followed";

    ::unlink(path.c_str());
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(mutex);
    ::unlink(path.c_str());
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
