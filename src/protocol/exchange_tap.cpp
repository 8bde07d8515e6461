/*
 * Passes each request through the interruption gate before the link writes it, and shows the
 * installed tap what the link returned.
 */
#include "protocol/exchange_tap.h"

#include "protocol/interruption_gate.h"

namespace {

// Not owned: the installer keeps the tap alive until another replaces it.
CExchangeTap* g_tap = nullptr;

}  // namespace

CExchangeTap* SetExchangeTap(CExchangeTap* tap) {
    CExchangeTap* previous = g_tap;
    g_tap = tap;
    return previous;
}

DWORD TapWrite(CUsbPrinter& link, const void* data, DWORD length) {
    const BYTE* request = static_cast<const BYTE*>(data);
    if (!MayWriteRequest(request, length)) {
        // Nothing reaches the wire, so the tap sees nothing.
        link.m_nLastError = ERR_INTERRUPTED;
        return 0;
    }
    const DWORD moved = link.Write(data, length);
    // Runs with or without a tap, since the gate's debts depend on it.
    NoteRequestWritten(request, length, moved);
    if (g_tap != nullptr) {
        g_tap->OnWrite(static_cast<const BYTE*>(data), length, moved);
    }
    return moved;
}

DWORD TapRead(CUsbPrinter& link, void* buffer, DWORD length) {
    const DWORD moved = link.Read(buffer, length);
    if (g_tap != nullptr) {
        g_tap->OnRead(static_cast<const BYTE*>(buffer), length, moved);
    }
    return moved;
}
