#include "link/usb_lib_binding.h"

#include <gtest/gtest.h>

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

}  // namespace
