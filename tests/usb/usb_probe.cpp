// A child program for usb_printer_emulator: loads the interface library by
// its file name, as the tool does, counts the printers and asks the first
// one for its status. Exit code 0 when exactly one printer answered.
// With "leave-open" it ends without closing the pipes, so that unloading the
// library has to give the printer back.
// With "unselected found|none" it opens device 0 without choosing any IDs
// (the library's own choice, from the IDs' setting) and exits 0 when that
// finds the printer, or finds none, as the second word says.
#include "link/usb_lib_binding.h"
#include "protocol/printer_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool leaveOpen = argc > 1 && std::strcmp(argv[1], "leave-open") == 0;
    if (!g_usbLib.Bind()) {
        std::fprintf(stderr, "usb_probe: cannot bind %s\n", HOSTPORT_LIBRARY_NAME);
        return 1;
    }
    if (argc > 2 && std::strcmp(argv[1], "unselected") == 0) {
        HANDLE device = g_usbLib.m_pfnUsbOpenCont(0, 0);
        const bool found = device != INVALID_HANDLE_VALUE && device != nullptr;
        std::printf("usb_probe: without chosen IDs, %s\n", found ? "found the printer" : "found none");
        if (found) {
            CloseHandle(device);
        }
        return found == (std::strcmp(argv[2], "found") == 0) ? 0 : 1;
    }
    CUsbPrinter printer;
    const LONG count = printer.CountPrinters();
    std::printf("usb_probe: %ld printer(s)\n", static_cast<long>(count));
    if (count != 1 || !printer.Open()) {
        return 1;
    }
    CPrinterControl control;
    PrinterStatus status{};
    if (!control.SendEWU(&printer) || !control.QueryStatus(&printer, &status)) {
        std::fprintf(stderr, "usb_probe: no status (error %d)\n", control.m_nLastError);
        return 1;
    }
    std::printf("usb_probe: status 0x%04X\n", static_cast<unsigned>(status.wStatus));
    if (leaveOpen) {
        std::exit(0);  // static objects only: g_usbLib unloads the library
    }
    return 0;
}
