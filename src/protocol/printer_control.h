// The status query, the ready wait and EWU.
#pragma once

#include "link/usb_printer.h"

struct PrinterStatus {
    WORD wStatus;             // bytes 4..5, high byte first
    BOOL bByte6Set;
    BOOL bByte7Set;           // busy
    WORD wWord14;             // bytes 14..15, high byte first
    BOOL bByte34Bit0Clear;
    BOOL bByte57Bit0Set;
    BOOL bByte38Bit5Clear;
    BOOL bByte39Bit1Set;
};

// Decodes a GD0 reply of 72 bytes whose signature has been checked.
void DecodePrinterStatus(const BYTE* reply, PrinterStatus* status);

// The status test of the ready check: the one state fit for adjustment.
bool IsFitForAdjustment(const PrinterStatus& status);

class CPrinterControl {
public:
    CPrinterControl();
    virtual ~CPrinterControl();

    bool WriteExact(CUsbPrinter* link, const void* buffer, DWORD length);
    bool ReadExact(CUsbPrinter* link, void* buffer, DWORD length);
    bool SendEWU(CUsbPrinter* link);
    bool QueryStatus(CUsbPrinter* link, PrinterStatus* status);
    int WaitReady(CUsbPrinter* link, PrinterStatus* status, DWORD timeoutMs);

    int m_nLastError;
};

// True once `timeoutMs` has passed since the tick `start`, and also when
// the tick counter has wrapped since then.
bool TimeoutReached(DWORD start, DWORD now, DWORD timeoutMs);

// Pauses of the status query and the ready wait, in milliseconds.
constexpr DWORD kStatusReplyDelayMs = 50;
constexpr DWORD kReadyPollIntervalMs = 500;
