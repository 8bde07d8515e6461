// The simulated library in-process: the printer model behind the five
// exports of the interface library and the handle contract. The shared library in hostport/sim/
// exports these under the contract's names; tests point g_usbLib at them.
#pragma once

#include "link/hostport_api.h"
#include "sim/printer_model.h"

namespace sim {

// The device behind the functions below (the model, or a replay); nullptr:
// none, every open fails. The caller keeps it alive while it is attached.
// Handles still open when it is detached fail every call but can still be
// closed.
void AttachModel(Device* model);

extern "C" {
DWORD WINAPI SimSetVenderID(WORD vendorId);
DWORD WINAPI SimSetProductID(WORD* productIds, DWORD count);
HANDLE WINAPI SimUsbOpenCont(DWORD deviceIndex, DWORD reserved);
HANDLE WINAPI SimUsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex);
BOOL WINAPI SimUsbDeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inLength,
                                  LPVOID outBuffer, DWORD outLength, LPDWORD returned, LPVOID overlapped);
}

// Number of handles handed out and not yet closed (leak checks in tests).
int OpenHandleCount();

// When on, every read first waits the device's reply delay in real time
// (for the shared library; off by default, so tests never wait).
void UseReplyDelay(bool enabled);

}  // namespace sim
