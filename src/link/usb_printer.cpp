/*
 * Finds printers and transfers data through the entry points in g_usbLib, which must be bound
 * beforehand, with one handle for each direction. Open selects the model, then keeps both pipes or
 * neither. Write and Read each use their own pipe and return a byte count, with the reason for a
 * shortfall in m_nLastError. A full transfer leaves m_nLastError as it was, so an older error can
 * still stand there: judge a transfer by its count.
 */
#include "link/usb_printer.h"

#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"

namespace {

bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }

// A library that is not bound looks like a refused open, so callers have one failure to handle.
HANDLE OpenBulk(LPCSTR pipe, DWORD index) {
    return g_usbLib.m_pfnUsbOpenBulk != nullptr ? g_usbLib.m_pfnUsbOpenBulk(pipe, index)
                                                : INVALID_HANDLE_VALUE;
}

void CloseIfValid(HANDLE handle) {
    if (IsValid(handle)) {
        CloseHandle(handle);
    }
}

}  // namespace

CUsbPrinter::CUsbPrinter()
    : m_nLastError(ERR_NONE),
      m_hWritePipe(INVALID_HANDLE_VALUE),
      m_hReadPipe(INVALID_HANDLE_VALUE),
      m_wVendorID(ActivePrinterIds().wVendorID),
      m_wProductID(ActivePrinterIds().wProductID) {}

CUsbPrinter::~CUsbPrinter() { Close(); }

// Runs before the opens in CountPrinters and Open, since the library is told there which IDs to
// look for. Only the vendor call decides the result; 0 from it means failure.
BOOL CUsbPrinter::SelectModel() {
    if (g_usbLib.m_pfnSetVenderID == nullptr || g_usbLib.m_pfnSetVenderID(m_wVendorID) == 0) {
        return FALSE;
    }
    if (g_usbLib.m_pfnSetProductID != nullptr) {
        g_usbLib.m_pfnSetProductID(&m_wProductID, 1);
    }
    return TRUE;
}

// Probes the indexes from 0 up by opening them and stops at the first that lacks a handle: if 0
// and 1 open fully and 2 does not, the result is 2. m_nLastError is not touched.
LONG CUsbPrinter::CountPrinters() {
    if (!SelectModel()) {
        return 0;
    }
    LONG count = 0;
    while (count < kMaxPrinterCount) {
        const DWORD index = static_cast<DWORD>(count);
        HANDLE control = g_usbLib.m_pfnUsbOpenCont != nullptr ? g_usbLib.m_pfnUsbOpenCont(index, 0)
                                                              : INVALID_HANDLE_VALUE;
        HANDLE out = OpenBulk(HOSTPORT_PIPE_OUT, index);
        HANDLE in = OpenBulk(HOSTPORT_PIPE_IN, index);
        const bool present = IsValid(control) && IsValid(out) && IsValid(in);
        // Closed before the test, so that an index where only some of the three opened leaves no
        // handle behind.
        CloseIfValid(out);
        CloseIfValid(in);
        CloseIfValid(control);
        if (!present) {
            return count;
        }
        ++count;
    }
    return count;
}

BOOL CUsbPrinter::Open() {
    if (IsValid(m_hWritePipe) || IsValid(m_hReadPipe)) {
        m_nLastError = ERR_NOT_OPEN;
        return FALSE;
    }
    if (!SelectModel()) {
        m_nLastError = ERR_NOT_OPEN;
        return FALSE;
    }
    m_hWritePipe = OpenBulk(HOSTPORT_PIPE_OUT, 0);
    m_hReadPipe = OpenBulk(HOSTPORT_PIPE_IN, 0);
    if (IsValid(m_hWritePipe) && IsValid(m_hReadPipe)) {
        m_nLastError = ERR_NONE;
        return TRUE;
    }
    // One of the two may have opened. Closing it leaves both handles invalid, without which the
    // check at the top would refuse the next Open.
    Close();
    m_nLastError = ERR_OPEN_FAILED;
    return FALSE;
}

// Resetting each handle makes a repeated call harmless; the destructor calls this even after an
// explicit Close.
BOOL CUsbPrinter::Close() {
    if (IsValid(m_hWritePipe)) {
        CloseHandle(m_hWritePipe);
        m_hWritePipe = INVALID_HANDLE_VALUE;
    }
    if (IsValid(m_hReadPipe)) {
        CloseHandle(m_hReadPipe);
        m_hReadPipe = INVALID_HANDLE_VALUE;
    }
    return TRUE;
}

bool CUsbPrinter::IsOpen(LONG pipe) const {
    switch (pipe) {
        case 0: return IsValid(m_hWritePipe);
        case 1: return IsValid(m_hReadPipe);
        default: return false;
    }
}

DWORD CUsbPrinter::Write(const void* data, DWORD length) {
    if (!IsValid(m_hWritePipe)) {
        m_nLastError = ERR_NOT_OPEN;
        return 0;
    }
    DWORD written = 0;
    if (!WriteFile(m_hWritePipe, data, length, &written, nullptr)) {
        m_nLastError = ERR_IO;
        return 0;
    }
    if (written > length) {
        // The library claims more than was given: its count means nothing.
        m_nLastError = ERR_IO;
        return 0;
    }
    // A short write keeps its count but sets the error: 60 of 64 bytes returns 60 with ERR_IO,
    // while a claim of 70 has returned 0 above.
    if (written != length) {
        m_nLastError = ERR_IO;
    }
    return written;
}

DWORD CUsbPrinter::Read(void* buffer, DWORD length) {
    if (!IsValid(m_hReadPipe)) {
        m_nLastError = ERR_NOT_OPEN;
        return 0;
    }
    DWORD read = 0;
    if (!ReadFile(m_hReadPipe, buffer, length, &read, nullptr)) {
        m_nLastError = ERR_IO;
        return 0;
    }
    if (read > length) {
        // More than the buffer holds: a failed read, whose count no caller
        // may use.
        m_nLastError = ERR_IO;
        return 0;
    }
    // A reply shorter than asked is an error too, though its bytes are in the buffer and its count
    // is returned.
    if (read != length) {
        m_nLastError = ERR_IO;
    }
    return read;
}
