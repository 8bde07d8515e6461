// A printer whose device node the user may not open, on the libusb library:
// the library's line on the missing permission reaches the command's own
// output and its report. Run under umockdev-wrapper, one command per run
// (the library says it once per process):
//   diag_permission_test count|status
// As root it first becomes nobody, since root may open any node; exits 77
// (skipped) when it cannot.
#include "as_nobody.h"
#include "emulated_usb_bus.h"

#include "diag/diag_commands.h"
#include "link/usb_lib_binding.h"

#include <cstdio>
#include <string>

#ifndef HOSTPORT_LIBUSB_PATH
#error "HOSTPORT_LIBUSB_PATH must name the built library"
#endif

namespace {

int Fail(const std::string& what) {
    std::fprintf(stdout, "FAILED: %s\n", what.c_str());
    return 1;
}

int RunTest(diag::Command command, int expectedExit) {
    usbtest::EmulatedUsbBus bus;
    sim::PrinterModel model;
    usbtest::PrinterPlug plug;
    plug.accessDenied = true;
    bus.Plug(model, plug);

    diag::Options options;
    options.command = command;
    diag::Report report;
    std::FILE* out = std::tmpfile();
    if (out == nullptr) {
        return Fail("no temporary file");
    }
    record::WireTrace noTrace;
    const int status = diag::RunCommand(options, noTrace, out, &report);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    std::fputs(text.c_str(), stdout);

    if (status != expectedExit) {
        return Fail("exit status " + std::to_string(status));
    }
    if (report.libraryMessages.size() != 1 ||
        report.libraryMessages.front().find("no permission to open the printer") == std::string::npos) {
        return Fail("the report does not carry the library's line on the permission");
    }
    if (text.find("\ninterface library: HostPortLib: no permission to open the printer") == std::string::npos) {
        return Fail("the output does not show the library's line on the permission");
    }
    std::printf("PASSED\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 2 ? argv[1] : "";
    if (command != "count" && command != "status") {
        std::fprintf(stderr, "usage: diag_permission_test count|status\n");
        return 2;
    }
    // Load the library while its folder is surely readable.
    if (!g_usbLib.Bind(HOSTPORT_LIBUSB_PATH)) {
        return Fail(std::string("cannot bind ") + HOSTPORT_LIBUSB_PATH);
    }
    // No printer that can be opened: count counts 0, status finds none.
    return usbtest::RunAsNobody("diag-permission", [&](const std::string&) {
        return command == "count" ? RunTest(diag::Command::Count, diag::kExitSuccess)
                                  : RunTest(diag::Command::Status, diag::kExitNotConnected);
    });
}
