// A printer whose device node the user may not open: the tool finds no
// printer, and the library says once on standard error what to install:
// the built-in udev rule for the build's IDs, rx8140kt-printer-ids for
// others (RX8140KT_PRINTER_IDS gives the printer's IDs).
// Run under umockdev-wrapper. As root it first becomes nobody, since root
// may open any node; exits 77 (skipped) when it cannot.
#include "as_nobody.h"
#include "emulated_usb_bus.h"

#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"
#include "link/usb_printer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifndef HOSTPORT_LIBUSB_PATH
#error "HOSTPORT_LIBUSB_PATH must name the built library"
#endif

namespace {


int Fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    return 1;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Runs `body` with standard error going to a file in `dir`; returns what
// it wrote.
template <typename Body>
std::string CaptureStderr(const std::string& dir, Body body) {
    std::string path = dir + "/stderr.XXXXXX";
    const int file = ::mkstemp(path.data());
    if (file < 0) {
        return "<cannot capture>";
    }
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path.c_str());
    return text.str();
}

int RunTest(const std::string& work) {
    usbtest::EmulatedUsbBus bus;
    sim::PrinterModel model;
    usbtest::PrinterPlug plug;
    plug.accessDenied = true;
    plug.vendorId = ActivePrinterIds().wVendorID;
    plug.productId = ActivePrinterIds().wProductID;
    const bool builtIn = plug.vendorId == BuiltInPrinterIds().wVendorID &&
                         plug.productId == BuiltInPrinterIds().wProductID;
    bus.Plug(model, plug);

    LONG firstCount = -1;
    LONG secondCount = -1;
    BOOL opened = TRUE;
    const std::string messages = CaptureStderr(work, [&] {
        CUsbPrinter printer;
        firstCount = printer.CountPrinters();
        opened = printer.Open();
        secondCount = printer.CountPrinters();
    });
    std::fputs(messages.c_str(), stdout);

    if (firstCount != 0 || secondCount != 0) {
        return Fail("a printer that cannot be opened was counted");
    }
    if (opened) {
        return Fail("a printer that cannot be opened was opened");
    }
    const std::string ids = PrinterIdsText(plug.vendorId, plug.productId);
    const std::string fix = builtIn ? "70-rx8140kt-printer.rules" : "'sudo rx8140kt-printer-ids " + ids + "'";
    if (Occurrences(messages, fix) != 1) {
        return Fail("standard error does not name " + fix + " exactly once");
    }
    if (Occurrences(messages, "printer " + ids + " ") != 1) {
        return Fail("the message does not name the printer's IDs " + ids);
    }
    if (messages.find("permission") == std::string::npos) {
        return Fail("the message does not say that permission is missing");
    }
    std::printf("PASSED\n");
    return 0;
}

}  // namespace

int main() {
    PrinterIds ids;
    std::string error;
    if (!LoadPrinterIds(&ids, &error)) {
        return Fail(error);
    }
    UsePrinterIds(ids);
    // Load the library while its folder is surely readable.
    if (!g_usbLib.Bind(HOSTPORT_LIBUSB_PATH)) {
        return Fail(std::string("cannot bind ") + HOSTPORT_LIBUSB_PATH);
    }
    return usbtest::RunAsNobody("usb-permission", RunTest);
}
