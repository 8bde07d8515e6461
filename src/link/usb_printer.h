// The link to the printer: counts the attached printers, opens the bulk pipe
// pair of the first one and moves exact-length buffers over it. The command
// operations live in src/protocol/printer_commands.cpp.
#pragma once

#include "link/error_codes.h"
#include "link/hostport_api.h"

#ifndef PRINTER_VENDOR_ID
#error "PRINTER_VENDOR_ID must be set by the build"
#endif
#ifndef PRINTER_PRODUCT_ID
#error "PRINTER_PRODUCT_ID must be set by the build"
#endif

struct SensorReading {
    WORD wValue1;
    WORD wValue2;
    WORD wValue3;
};

struct AdjustValues {
    WORD wValue1;
    WORD wValue2;
    WORD wValue3;
    WORD wValue4;
};

// CountPrinters stops here, so that a library that never refuses an open
// cannot hold the tool; no bus carries this many printers of one model.
constexpr LONG kMaxPrinterCount = 256;

class CUsbPrinter {
public:
    CUsbPrinter();
    virtual ~CUsbPrinter();

    CUsbPrinter(const CUsbPrinter&) = delete;
    CUsbPrinter& operator=(const CUsbPrinter&) = delete;

    // Transport.
    LONG CountPrinters();
    BOOL Open();
    BOOL Close();
    bool IsOpen(LONG pipe) const;
    DWORD Write(const void* data, DWORD length);
    DWORD Read(void* buffer, DWORD length);

    // Commands.
    BOOL SendVM(int nMode);
    BOOL SendA69C();
    BOOL ReadSensor(SensorReading* reading);
    BOOL WriteAdjustValues(const AdjustValues* values);
    BOOL ReadAdjustValues(AdjustValues* values);
    BOOL RebootPrinter();

    LONG m_nLastError;
    HANDLE m_hWritePipe;
    HANDLE m_hReadPipe;
    WORD m_wVendorID;
    WORD m_wProductID;

private:
    BOOL SelectModel();
};
