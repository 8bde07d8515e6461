// rx8140kt-diag: the command line beside the adjustment tool. It takes the
// tool's named mutex and loads the interface library as the tool does, then
// runs one command (diag_commands.h).
#include "app/resource.h"
#include "diag/diag_commands.h"
#include "diag/json_report.h"
#include "link/binding_failure.h"
#include "link/library_search.h"
#include "link/usb_lib_binding.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace diag;

int Finish(const Options& options, Report& report) {
    if (options.json) {
        std::fputs(ToJson(report).c_str(), stdout);
    }
    std::fflush(stdout);
    if (!report.error.empty()) {
        std::fprintf(stderr, "rx8140kt-diag: %s\n", report.error.c_str());
    }
    return report.exitStatus;
}

int Refuse(const Options& options, Report& report, int status, const std::string& error) {
    report.exitStatus = status;
    report.error = error;
    return Finish(options, report);
}

}  // namespace

int main(int argc, char** argv) {
    RemoveCurrentDirectoryFromLibrarySearch();

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    Options options;
    std::string error;
    Report report;
    if (!ParseOptions(args, &options, &error)) {
        for (const std::string& arg : args) {
            options.json = options.json || arg == "--json";
        }
        report.command = CommandName(options.command);
        Refuse(options, report, kExitUsage, error);
        std::fputs("Try 'rx8140kt-diag --help'.\n", stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return kExitSuccess;
    }
    if (options.version) {
        std::fputs(VersionText(), stdout);
        return kExitSuccess;
    }
    report.command = CommandName(options.command);

    // Held until the process ends, as the tool holds it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, APP_TITLE);
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        return Refuse(options, report, kExitPrinterHeld,
                      mutex == nullptr ? "cannot take the lock \"" APP_TITLE "\""
                                       : "another copy of the tool or of this command holds the printer");
    }

    if (!g_usbLib.Bind(HOSTPORT_LIBRARY_NAME)) {
        return Refuse(options, report, kExitNoLibrary, BindingFailure(g_usbLib));
    }

    RunCommand(options, stdout, &report);
    return Finish(options, report);
}
