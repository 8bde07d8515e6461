#include "diag/diag_commands.h"

#include "adjust/adjustment_sequence.h"
#include "app/resource.h"
#include "diag/console_reporter.h"
#include "diag/library_messages.h"
#include "diag/wire_trace.h"

namespace diag {

namespace {

int ExitStatusOf(UINT messageId) {
    switch (messageId) {
    case IDS_SUCCESS: return kExitSuccess;
    case IDS_NOT_CONNECTED: return kExitNotConnected;
    case IDS_MULTIPLE_PRINTERS: return kExitMultiplePrinters;
    case IDS_FAILED_RESTART: return kExitEwuFailed;
    default: return kExitFailed;
    }
}

int Execute(const Options& options, CAdjustmentSequence& run, Report& report, ConsoleReporter& reporter) {
    CUsbPrinter printer;
    switch (options.command) {
    case Command::Count:
        reporter.OnCount(printer.CountPrinters());
        return kExitSuccess;
    case Command::Status:
        run.PerformReadyCheck(&printer, options.wait ? run.ReadyTimeoutMs() : 0);
        if (report.outcome) {
            return ExitStatusOf(report.outcome->id);
        }
        return report.verdict && report.verdict->ready ? kExitSuccess : kExitFailed;
    case Command::Adjust:
        run.Perform(&printer);
        return report.outcome ? ExitStatusOf(report.outcome->id) : kExitFailed;
    case Command::Reboot:
        run.PerformRestart(&printer);
        if (report.outcome) {
            return ExitStatusOf(report.outcome->id);
        }
        return report.restart.value_or(false) ? kExitSuccess : kExitFailed;
    case Command::None:
        break;
    }
    return kExitUsage;
}

}  // namespace

int RunCommand(const Options& options, std::FILE* out, Report* report) {
    report->command = CommandName(options.command);
    WireTrace trace;
    if (!options.tracePath.empty()) {
        if (!trace.Open(options.tracePath,
                        std::string("# rx8140kt-diag ") + report->command + (options.wait ? " --wait" : "") + "\n")) {
            report->error = "cannot write the trace file '" + options.tracePath + "'";
            report->exitStatus = kExitUsage;
            return report->exitStatus;
        }
        trace.Start();
    }
    CAdjustParams params;
    params.Load();
    ConsoleReporter reporter(*report, options.json ? nullptr : out, options.command == Command::Status);
    CAdjustmentSequence run(params, reporter);
    LibraryMessages messages;
    messages.Start();
    report->exitStatus = Execute(options, run, *report, reporter);
    report->libraryMessages = messages.Stop();
    trace.Stop();
    if (!options.json) {
        for (const std::string& line : report->libraryMessages) {
            std::fprintf(out, "interface library: %s\n", line.c_str());
        }
        std::fflush(out);
    }
    return report->exitStatus;
}

}  // namespace diag
