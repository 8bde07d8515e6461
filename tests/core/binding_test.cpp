#include "link/usb_lib_binding.h"

#include <gtest/gtest.h>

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

TEST(UsbLibBinding, FailsWhenOneExportIsMissingButKeepsTheLibraryLoaded) {
    CUsbLibBinding binding;
    EXPECT_FALSE(binding.Bind(RX_TEST_LIBS_DIR "/no_ioctl/libHostPortLib.so.1"));
    EXPECT_NE(binding.m_hLib, nullptr);
    // Every export was looked up before any result was tested.
    EXPECT_NE(binding.m_pfnSetVenderID, nullptr);
    EXPECT_NE(binding.m_pfnSetProductID, nullptr);
    EXPECT_NE(binding.m_pfnUsbOpenCont, nullptr);
    EXPECT_NE(binding.m_pfnUsbOpenBulk, nullptr);
    EXPECT_EQ(binding.m_pfnUsbDeviceIoControl, nullptr);
}

TEST(UsbLibBinding, FailsWhenTheLibraryIsMissing) {
    CUsbLibBinding binding;
    EXPECT_FALSE(binding.Bind("libHostPortLib-absent.so.1"));
    EXPECT_EQ(binding.m_hLib, nullptr);
    EXPECT_EQ(binding.m_pfnSetVenderID, nullptr);
}

}  // namespace
