// rx8140kt-diag: the command line beside the adjustment tool. It takes the
// tool's named mutex and loads the interface library as the tool does, then
// runs one command (diag_commands.h).
#include "app/resource.h"
#include "diag/diag_commands.h"
#include "diag/history_command.h"
#include "diag/json_report.h"
#include "diag/next_step.h"
#include "link/binding_failure.h"
#include "link/library_search.h"
#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"
#include "platform/interruption.h"
#include "platform/mutex_holder.h"
#include "record/run_facts.h"
#include "record/run_store.h"
#include "trace/trace_facts.h"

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

// The run's trace, kept in the state folder when the command is one that
// talks to the printer; a folder that cannot be written costs one line.
record::WireTrace* g_keptTrace = nullptr;

void KeepTheRun(const Options& options, Report& report) {
    if (g_keptTrace == nullptr || options.command == Command::None || IsRecordCommand(options.command)) {
        return;
    }
    if (report.steps.empty() && g_keptTrace->Kept().empty()) {
        // Refused before the run: header and footer alone.
        g_keptTrace->Header(trace::FactLines(record::RunHeader("rx8140kt-diag", CommandLine(options))));
        g_keptTrace->Footer(trace::FactLines({{"outcome", report.error.empty() ? "none" : report.error},
                                            {"exit status", std::to_string(report.exitStatus)}}));
    }
    std::string error;
    const std::string folder = record::StateFolder(&error);
    if (folder.empty() || !record::KeepRun(folder, g_keptTrace->Kept(), &error)) {
        std::fprintf(stderr, "rx8140kt-diag: this run is not kept for support: %s\n", error.c_str());
    }
    g_keptTrace = nullptr;
}

int Finish(const Options& options, Report& report) {
    KeepTheRun(options, report);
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
    report.next = NextStep(report, "");
    if (!options.json) {
        errno = 0;
        std::fprintf(stdout, "%s\n", report.next.c_str());
    }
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

// Who keeps this command out: rx8140kt-diag holds its own mutex beside the
// tool's lock, the tool only the lock.
std::string PrinterHolder() {
    DWORD pid = 0;
    std::string who;
    const char* mutex = DIAG_MUTEX_NAME;
    if (platform::MutexHeld(DIAG_MUTEX_NAME, &pid)) {
        who = "another rx8140kt-diag holds the printer";
    } else {
        mutex = APP_TITLE;
        who = platform::MutexHeld(APP_TITLE, &pid) ? "the tool (rx8140kt-sensor-adjust) holds the printer"
                                                   : "another copy of the tool or of this command holds the printer";
    }
    if (pid != 0) {
        who += " (process " + std::to_string(pid) + ")";
    }
#ifdef _WIN32
    who += std::string(": the mutex \"") + mutex + "\" is taken";
#else
    static_cast<void>(mutex);
#endif
    return who;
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
        errno = 0;
        if (std::fputs(UsageText(), stdout) < 0 && report.outputError == 0) report.outputError = errno;
        return kExitSuccess;
    }
    report.command = CommandName(options.command);

    // The USB IDs before anything else: a malformed setting runs nothing.
    PrinterIds ids;
    std::string idsError;
    if (!LoadPrinterIds(&ids, &idsError)) {
        return Refuse(options, report, kExitBadSetting, idsError);
    }
    UsePrinterIds(ids);
    report.usbIds = ids;
    if (options.version) {
        std::fputs(VersionText(), stdout);
        std::fprintf(stdout, "USB IDs: %s\n", DescribePrinterIds(ids).c_str());
        return kExitSuccess;
    }

    if (IsRecordCommand(options.command)) {
        report.exitStatus = RunRecordCommand(options, stdout, stderr);
        return report.exitStatus;
    }

    // Before the lock and the library: a trace that cannot be had is said at once.
    record::WireTrace trace;
    if (!OpenTrace(options, &trace, &report)) {
        return Finish(options, report);
    }
    trace.KeepInMemory();
    g_keptTrace = &trace;

    // Held until the process ends, as the tool holds it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, APP_TITLE);
    if (mutex == nullptr) {
        return Refuse(options, report, kExitNoLock,
                      "cannot take the tool's single-instance lock: " + platform::MutexFailure(GetLastError()));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return Refuse(options, report, kExitPrinterHeld, PrinterHolder());
    }
    // Tells a tool started meanwhile that this command, not a copy of its own, holds the printer.
    CreateMutexA(nullptr, TRUE, DIAG_MUTEX_NAME);

    if (!g_usbLib.Bind(HOSTPORT_LIBRARY_NAME)) {
        return Refuse(options, report, kExitNoLibrary, BindingFailure(g_usbLib));
    }

    RunCommand(options, trace, stdout, &report);
    const int status = Finish(options, report);
    g_keptTrace = nullptr;
    return status;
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
