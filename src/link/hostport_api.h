// Contract of the USB interface library: its file name, its five exports
// and, outside Windows, the layout of the handles it returns
// (platform/handle_object.h).
#pragma once

#include "platform/handle_object.h"
#include "platform/platform.h"

#ifdef _WIN32
#define HOSTPORT_LIBRARY_NAME "HostPortLib.dll"
#define HOSTPORT_EXPORT extern "C" __declspec(dllexport)
#else
#define HOSTPORT_LIBRARY_NAME "libHostPortLib.so.1"
#define HOSTPORT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

extern "C" {

typedef DWORD(WINAPI* PFN_SetVenderID)(WORD vendorId);
typedef DWORD(WINAPI* PFN_SetProductID)(WORD* productIds, DWORD count);
typedef HANDLE(WINAPI* PFN_UsbOpenCont)(DWORD deviceIndex, DWORD reserved);
typedef HANDLE(WINAPI* PFN_UsbOpenBulk)(LPCSTR pipeName, DWORD deviceIndex);
// Shaped after DeviceIoControl; the tool binds it but never calls it.
typedef BOOL(WINAPI* PFN_UsbDeviceIoControl)(HANDLE device, DWORD ioControlCode, LPVOID inBuffer,
                                             DWORD inLength, LPVOID outBuffer, DWORD outLength,
                                             LPDWORD returned, LPVOID overlapped);

// Optional, looked up by name (the vendor's library lacks it): the
// library's own words for its last failure in this process, such as a
// missing permission, as ASCII text without line end, written NUL-ended
// into `buffer` (at most `size` bytes, cut short if need be). Returns the
// length of the whole text, 0 when there is none.
typedef DWORD(WINAPI* PFN_HostPortProblemText)(char* buffer, DWORD size);

}  // extern "C"

// Names of the exports, in the order in which start-up binds them.
#define HOSTPORT_EXPORT_SETVENDERID "SetVenderID"
#define HOSTPORT_EXPORT_SETPRODUCTID "SetProductID"
#define HOSTPORT_EXPORT_USBOPENCONT "UsbOpenCont"
#define HOSTPORT_EXPORT_USBOPENBULK "UsbOpenBulk"
#define HOSTPORT_EXPORT_USBDEVICEIOCONTROL "UsbDeviceIoControl"
// The optional one.
#define HOSTPORT_EXPORT_PROBLEMTEXT "HostPortProblemText"

// Pipe names of the bulk endpoints: to the printer and from the printer.
#define HOSTPORT_PIPE_OUT "PIPE00"
#define HOSTPORT_PIPE_IN "PIPE01"
