#include "protocol/exchange_tap.h"

namespace {

CExchangeTap* g_tap = nullptr;

}  // namespace

CExchangeTap* SetExchangeTap(CExchangeTap* tap) {
    CExchangeTap* previous = g_tap;
    g_tap = tap;
    return previous;
}

DWORD TapWrite(CUsbPrinter& link, const void* data, DWORD length) {
    const DWORD moved = link.Write(data, length);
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
