// The status query, the ready wait and EWU.
#pragma once

#include "link/usb_printer.h"
#include "protocol/command_codecs.h"   // PrinterStatus
#include "protocol/ready_conditions.h"

// How one status query ended.
enum class StatusQueryResult { Ok, PipesClosed, WriteFailed, ReadFailed, WrongSignature };

// Sees each status query as it ends: `reply` holds the 72 bytes when they
// were read in full (else nullptr), `status` the decoded record when the
// query succeeded (else nullptr).
class CStatusObserver {
public:
    virtual ~CStatusObserver() = default;
    virtual void OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) = 0;
};

class CPrinterControl {
public:
    CPrinterControl();
    virtual ~CPrinterControl();

    bool WriteExact(CUsbPrinter* link, const void* buffer, DWORD length);
    bool ReadExact(CUsbPrinter* link, void* buffer, DWORD length);
    bool SendEWU(CUsbPrinter* link);
    bool QueryStatus(CUsbPrinter* link, PrinterStatus* status, CStatusObserver* observer = nullptr);
    int WaitReady(CUsbPrinter* link, PrinterStatus* status, DWORD timeoutMs,
                  CStatusObserver* observer = nullptr);

    int m_nLastError;
};

// True once `timeoutMs` has passed since the tick `start`, and also when
// the tick counter has wrapped since then.
bool TimeoutReached(DWORD start, DWORD now, DWORD timeoutMs);

// Pauses of the status query and the ready wait, in milliseconds.
constexpr DWORD kStatusReplyDelayMs = 50;
constexpr DWORD kReadyPollIntervalMs = 500;
