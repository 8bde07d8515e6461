// CUsbPrinter on a platform whose WriteFile and ReadFile report counts
// chosen by the test, past the length asked included: the POSIX platform
// never reports such a count (tests/platform), but on Windows the counts
// come from the system and the vendor's driver, and the link must not pass
// one on. The program holds the link's transport alone, with this file as
// its platform and binding.
#include "link/error_codes.h"
#include "link/usb_lib_binding.h"
#include "link/usb_printer.h"

#include <gtest/gtest.h>

namespace {

DWORD g_reported = 0;  // the count the next transfer reports
BOOL g_succeeds = TRUE;
int g_handle = 0;      // the one handle both pipes get

DWORD WINAPI SetVenderID(WORD) { return 1; }
HANDLE WINAPI OpenBulk(LPCSTR, DWORD) { return &g_handle; }

}  // namespace

BOOL WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = g_reported;
    return g_succeeds;
}

BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD read, LPOVERLAPPED) {
    *read = g_reported;
    return g_succeeds;
}

BOOL CloseHandle(HANDLE) { return TRUE; }

CUsbLibBinding::CUsbLibBinding()
    : m_hLib(nullptr),
      m_pfnSetVenderID(SetVenderID),
      m_pfnSetProductID(nullptr),
      m_pfnUsbOpenCont(nullptr),
      m_pfnUsbOpenBulk(OpenBulk),
      m_pfnUsbDeviceIoControl(nullptr) {}

CUsbLibBinding::~CUsbLibBinding() = default;

BOOL CUsbLibBinding::Bind(LPCSTR) { return FALSE; }

CUsbLibBinding g_usbLib;

namespace {

struct Case {
    const char* name;
    BOOL succeeds;
    DWORD reported;  // for a transfer of 8 bytes
    DWORD expected;
    LONG error;
};

TEST(OverReportingPlatform, TransferCountsReachTheCallerOnlyUpToTheLength) {
    const Case cases[] = {
        {"whole", TRUE, 8, 8, ERR_NONE},
        {"short", TRUE, 5, 5, ERR_IO},
        {"one past the length", TRUE, 9, 0, ERR_IO},
        {"far past the length", TRUE, 0xFFFFFFFFu, 0, ERR_IO},
        {"failed call with a count", FALSE, 8, 0, ERR_IO},
    };
    for (const Case& c : cases) {
        for (const bool write : {true, false}) {
            CUsbPrinter printer;
            ASSERT_TRUE(printer.Open());
            g_succeeds = c.succeeds;
            g_reported = c.reported;
            BYTE buffer[8] = {};
            const DWORD got = write ? printer.Write(buffer, sizeof buffer) : printer.Read(buffer, sizeof buffer);
            EXPECT_EQ(got, c.expected) << c.name << (write ? ", write" : ", read");
            EXPECT_EQ(printer.m_nLastError, c.error) << c.name << (write ? ", write" : ", read");
        }
    }
}

}  // namespace
