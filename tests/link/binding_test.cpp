#include "link/usb_lib_binding.h"

#include "link/binding_failure.h"
#include "link/library_search.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(UsbLibBinding, StartsEmpty) {
    CUsbLibBinding binding;
    EXPECT_EQ(binding.m_hLib, nullptr);
    EXPECT_EQ(binding.m_pfnSetVenderID, nullptr);
    EXPECT_EQ(binding.m_pfnSetProductID, nullptr);
    EXPECT_EQ(binding.m_pfnUsbOpenCont, nullptr);
    EXPECT_EQ(binding.m_pfnUsbOpenBulk, nullptr);
    EXPECT_EQ(binding.m_pfnUsbDeviceIoControl, nullptr);
}

// The test runs with the complete stand-in library's folder on
// LD_LIBRARY_PATH, so the bare file name reaches it.
TEST(UsbLibBinding, BindsAllFiveExportsOfALibraryFoundByItsBareName) {
    CUsbLibBinding binding;
    ASSERT_TRUE(binding.Bind());
    EXPECT_NE(binding.m_hLib, nullptr);
    ASSERT_NE(binding.m_pfnSetVenderID, nullptr);
    EXPECT_NE(binding.m_pfnSetProductID, nullptr);
    ASSERT_NE(binding.m_pfnUsbOpenCont, nullptr);
    EXPECT_NE(binding.m_pfnUsbOpenBulk, nullptr);
    EXPECT_NE(binding.m_pfnUsbDeviceIoControl, nullptr);
    // The entry points are the library's own.
    EXPECT_EQ(binding.m_pfnSetVenderID(0x1234), 1u);
    EXPECT_EQ(binding.m_pfnUsbOpenCont(0, 0), INVALID_HANDLE_VALUE);
}

// Every export is looked up before any result is tested: a library that
// lacks the first or the last one still has the other four bound.
TEST(UsbLibBinding, LooksUpAllFiveExportsEvenWhenOneIsMissing) {
    const struct {
        const char* library;
        const char* missing;
    } cases[] = {{"no_vendor", "SetVenderID"}, {"no_ioctl", "UsbDeviceIoControl"}};
    for (const auto& c : cases) {
        CUsbLibBinding binding;
        const std::string path = std::string(RX_TEST_LIBS_DIR "/") + c.library + "/libHostPortLib.so.1";
        EXPECT_FALSE(binding.Bind(path.c_str())) << c.library;
        EXPECT_NE(binding.m_hLib, nullptr) << "the library stays loaded";
        const struct {
            const char* name;
            bool bound;
        } exports[] = {
            {"SetVenderID", binding.m_pfnSetVenderID != nullptr},
            {"SetProductID", binding.m_pfnSetProductID != nullptr},
            {"UsbOpenCont", binding.m_pfnUsbOpenCont != nullptr},
            {"UsbOpenBulk", binding.m_pfnUsbOpenBulk != nullptr},
            {"UsbDeviceIoControl", binding.m_pfnUsbDeviceIoControl != nullptr},
        };
        for (const auto& e : exports) {
            EXPECT_EQ(e.bound, std::string(e.name) != c.missing) << c.library << ": " << e.name;
        }
    }
}

TEST(UsbLibBinding, FailsWhenTheLibraryIsMissing) {
    CUsbLibBinding binding;
    EXPECT_FALSE(binding.Bind("libHostPortLib-absent.so.1"));
    EXPECT_EQ(binding.m_hLib, nullptr);
    EXPECT_EQ(binding.m_pfnSetVenderID, nullptr);
}

// The one line that says why a library did not bind: the architecture its
// header names, the exports it lacks, or the loader's own message.
TEST(UsbLibBinding, SaysWhyALibraryDidNotBind) {
    const std::string libs = RX_TEST_LIBS_DIR;
    // Of this process: another user's run may have left one of its own.
    const std::string notElf = testing::TempDir() + "not-elf-" + std::to_string(getpid()) + "-libHostPortLib.so.1";
    std::FILE* file = std::fopen(notElf.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a library\n", file);
    std::fclose(file);
    const std::string missing = libs + "/absent/libHostPortLib.so.1";
    const struct {
        std::string path;
        std::string reason;   // after "<path>"; empty: the loader's own message
        bool hostBound;       // the expectation names this host's architecture
    } cases[] = {
        {libs + "/other_class/libHostPortLib.so.1", " is a 32-bit library for x86, and this program is 64-bit for x86-64",
         true},
        {libs + "/other_machine/libHostPortLib.so.1",
         " is a 64-bit library for AArch64, and this program is 64-bit for x86-64", true},
        {notElf, "", false},
        {missing, "", false},
    };
    for (const auto& c : cases) {
#if !defined(__x86_64__)
        if (c.hostBound) continue;
#endif
        std::string reason = c.path + c.reason;
        if (c.reason.empty()) {
            ASSERT_EQ(dlopen(c.path.c_str(), RTLD_NOW), nullptr) << c.path;
            reason = dlerror();
        }
        CUsbLibBinding binding;
        EXPECT_FALSE(binding.Bind(c.path.c_str()));
        EXPECT_EQ(BindingFailure(binding, c.path.c_str()), "cannot load the interface library " + c.path + ": " + reason);
    }
    const std::string noVendor = libs + "/no_vendor/libHostPortLib.so.1";
    CUsbLibBinding binding;
    EXPECT_FALSE(binding.Bind(noVendor.c_str()));
    EXPECT_EQ(BindingFailure(binding, noVendor.c_str()), "the interface library " + noVendor + " lacks the export SetVenderID");
}

// The files a bare name may come from follow the loader's search path
// (the test runs with the complete library's folder on LD_LIBRARY_PATH).
TEST(UsbLibBinding, CandidatesOfABareNameFollowTheLoadersSearch) {
    const std::vector<std::string> found = LibraryCandidates(HOSTPORT_LIBRARY_NAME);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), RX_TEST_LIBS_DIR "/complete/libHostPortLib.so.1");
    EXPECT_EQ(LibraryCandidates("libHostPortLib-absent.so.1"), std::vector<std::string>{});
}

}  // namespace
