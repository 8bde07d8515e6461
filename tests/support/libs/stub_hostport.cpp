// A stand-in interface library with no printer attached: every open fails.
// Built with all five exports, without UsbDeviceIoControl and without
// SetVenderID.
#include "link/hostport_api.h"

#ifndef STUB_WITHOUT_SETVENDERID
HOSTPORT_EXPORT DWORD WINAPI SetVenderID(WORD) { return 1; }
#endif

HOSTPORT_EXPORT DWORD WINAPI SetProductID(WORD*, DWORD) { return 1; }

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenCont(DWORD, DWORD) { return INVALID_HANDLE_VALUE; }

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenBulk(LPCSTR, DWORD) { return INVALID_HANDLE_VALUE; }

#ifndef STUB_WITHOUT_IOCONTROL
HOSTPORT_EXPORT BOOL WINAPI UsbDeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                                               LPVOID) {
    return FALSE;
}
#endif
