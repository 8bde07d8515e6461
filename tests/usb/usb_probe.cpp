// A child program for usb_printer_emulator: loads the interface library by
// its file name, as the tool does, counts the printers and asks the first
// one for its status. Exit code 0 when exactly one printer answered.
// With "leave-open" it ends without closing the pipes, so that unloading the
// library has to give the printer back.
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
