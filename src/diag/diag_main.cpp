// rx8140kt-diag: the command line beside the adjustment tool. It takes the
// tool's named mutex and loads the interface library as the tool does, then
// runs one command (diag_commands.h).
#include "app/resource.h"
#include "diag/diag_commands.h"
#include "diag/json_report.h"
#include "link/binding_failure.h"
#include "link/library_search.h"
#include "link/usb_lib_binding.h"
#include "platform/interruption.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace diag;

int Finish(const Options& options, Report& report) {
    errno = 0;
    if (options.json) {
        std::fputs(ToJson(report).c_str(), stdout);
    }
    FlushOutput(stdout, report);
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

int OutputError(int error) {
    std::fprintf(stderr, "rx8140kt-diag: cannot write standard output: %s\n", std::strerror(error));
    return kExitOutputError;
}

// `status`, once standard output is flushed and closed; a failed write
// (`report`'s first one, or one found now), flush or close of it gives one
// line and kExitOutputError.
int CloseStdout(int status, Report& report) {
    errno = 0;
    FlushOutput(stdout, report);
    if (std::fclose(stdout) != 0 && report.outputError == 0) report.outputError = errno;
    return report.outputError == 0 ? status : OutputError(report.outputError);
}

int Run(int argc, char** argv, Report& report) {
    RemoveCurrentDirectoryFromLibrarySearch();

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    Options options;
    std::string error;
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

    // Before the lock and the library: a trace that cannot be had is said at once.
    WireTrace trace;
    if (!OpenTrace(options, &trace, &report)) {
        return Finish(options, report);
    }

    // Held until the process ends, as the tool holds it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, APP_TITLE);
    if (mutex == nullptr) {
        return Refuse(options, report, kExitNoLock,
                      "cannot take the tool's single-instance lock: " + platform::MutexFailure(GetLastError()));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return Refuse(options, report, kExitPrinterHeld,
                      "another copy of the tool or of this command holds the printer");
    }
    // Tells a tool started meanwhile that this command, not a copy of its own, holds the printer.
    CreateMutexA(nullptr, TRUE, DIAG_MUTEX_NAME);

    if (!g_usbLib.Bind(HOSTPORT_LIBRARY_NAME)) {
        return Refuse(options, report, kExitNoLibrary, BindingFailure(g_usbLib));
    }

    RunCommand(options, trace, stdout, &report);
    return Finish(options, report);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // Without a standard output, the next file opened would take its place.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        return OutputError(errno);
    }
#endif
    // After the check above: the handlers' pipe must not take standard output's place.
    platform::InstallInterruptionHandlers("rx8140kt-diag");
    Report report;
    const int status = Run(argc, argv, report);
    return CloseStdout(status, report);
}
