// A tap on every transfer that a command makes over the link, for a trace
// of the wire. The command operations call the link only through
// TapWrite and TapRead.
#pragma once

#include "link/usb_printer.h"

class CExchangeTap {
public:
    virtual ~CExchangeTap() = default;
    // `moved` is what the link returned: 0 after a failure.
    virtual void OnWrite(const BYTE* request, DWORD length, DWORD moved) = 0;
    // `reply` holds the `moved` bytes read.
    virtual void OnRead(const BYTE* reply, DWORD length, DWORD moved) = 0;
};

// Installs a tap (nullptr: none); returns the previous one.
CExchangeTap* SetExchangeTap(CExchangeTap* tap);

// The link's Write and Read, shown to the tap. A request that the
// interruption gate refuses fails with ERR_INTERRUPTED (interruption_gate.h).
DWORD TapWrite(CUsbPrinter& link, const void* data, DWORD length);
DWORD TapRead(CUsbPrinter& link, void* buffer, DWORD length);
