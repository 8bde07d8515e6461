/*
 * Carries out one printer command and turns its result into an exit status. OpenTrace comes first
 * and may refuse the command. RunCommand then builds a chain in which the adjustment run reports
 * to a watcher, which wraps the console reporter that fills the Report, and Execute reads its
 * answer back from that Report. Once the run is over, the trace gets its footer and is closed, and
 * only then are interruption, next step and final exit status settled, since a failed close or a
 * signal can still change them.
 */
#include "diag/diag_commands.h"

#include "adjust/adjustment_sequence.h"
#include "app/run_messages.h"
#include "diag/console_reporter.h"
#include "diag/library_messages.h"
#include "platform/interruption.h"
#include "protocol/interruption_gate.h"
#include "diag/next_step.h"
#include "record/run_facts.h"
#include "record/run_watcher.h"
#include "trace/quoted_text.h"
#include "trace/trace_file.h"

#include <cerrno>
#include <cstdlib>

namespace diag {

namespace {

// Ties the literal statuses to the enum's signal numbers at compile time: 143 holds only while
// Terminate is 15, as 128 + 15 = 143.
static_assert(kExitHangup == 128 + static_cast<int>(platform::Interruption::Hangup) &&
                  kExitInterrupt == 128 + static_cast<int>(platform::Interruption::Interrupt) &&
                  kExitTerminate == 128 + static_cast<int>(platform::Interruption::Terminate),
              "the exit statuses after a signal");

// FailedSeeNote leaves the switch and shares the final return, so a value without a case also ends
// as kExitFailed.
int ExitStatusOf(RunMessage message) {
    switch (message) {
    case RunMessage::Success: return kExitSuccess;
    case RunMessage::NotConnected: return kExitNotConnected;
    case RunMessage::MultiplePrinters: return kExitMultiplePrinters;
    case RunMessage::FailedRestart: return kExitEwuFailed;
    case RunMessage::FailedSeeNote: break;
    }
    return kExitFailed;
}

// The return value comes from what the reporter callbacks left in `report` during the call, so
// `reporter` must lead to that same Report.
int Execute(const Options& options, CAdjustmentSequence& run, Report& report, CRunReporter& reporter) {
    CUsbPrinter printer;
    switch (options.command) {
    case Command::Count:
        reporter.OnCount(printer.CountPrinters());
        return kExitSuccess;
    case Command::Status:
        // A timeout of 0 gives the single query of plain "status"; --wait passes the run's own
        // limit.
        run.PerformReadyCheck(&printer, options.wait ? run.ReadyTimeoutMs() : 0);
        if (report.outcome) {
            return ExitStatusOf(report.outcome->message);
        }
        // Without an outcome message the verdict decides, and a verdict that was never reached
        // counts as failed.
        return report.verdict && report.verdict->ready ? kExitSuccess : kExitFailed;
    case Command::Adjust:
        run.Perform(&printer);
        return report.outcome ? ExitStatusOf(report.outcome->message) : kExitFailed;
    case Command::Restart:
        run.PerformRestart(&printer);
        if (report.outcome) {
            return ExitStatusOf(report.outcome->message);
        }
        // A restart step that was never reached is unset and counts as not sent.
        return report.restart.value_or(false) ? kExitSuccess : kExitFailed;
    case Command::None:
    case Command::History:
    case Command::SupportFile:
        break;
    }
    return kExitUsage;
}

}  // namespace

// Only --wait is added to the command word, so --json and --trace do not show in the record.
std::string CommandLine(const Options& options) {
    return std::string(CommandName(options.command)) + (options.wait ? " --wait" : "");
}

bool OpenTrace(const Options& options, record::WireTrace* trace, Report* report) {
    if (options.tracePath.empty()) {
        return true;
    }
    report->command = CommandName(options.command);
    const std::string shown = trace::Quoted(options.tracePath);
    const char* replay = std::getenv("HOSTPORT_SIM_REPLAY");
    // The comparison has to come before Open, which would empty the recording. An unset variable
    // gives null and skips it.
    if (replay != nullptr && trace::SameFile(options.tracePath, replay)) {
        report->error = "the trace file " + shown + " is the recording that HOSTPORT_SIM_REPLAY plays back";
        report->exitStatus = kExitUsage;
        return false;
    }
    if (!trace->Open(options.tracePath, "# rx8140kt-diag " + CommandLine(options) + "\n")) {
        report->error = "cannot write the trace file " + shown + ": " + trace->Error();
        report->exitStatus = kExitOutputError;
        return false;
    }
    return true;
}

int RunCommand(const Options& options, record::WireTrace& trace, std::FILE* out, Report* report) {
    report->command = CommandName(options.command);
    // The header facts go in before Start, so they stand ahead of the recorded exchanges.
    if (trace.IsRecording()) {
        trace.Header(trace::FactLines(record::RunHeader("rx8140kt-diag", CommandLine(options))));
        trace.Start();
    }
    CAdjustParams params;
    params.Load();
    // A null stream keeps step lines out of the JSON object, which shares standard output.
    ConsoleReporter reporter(*report, options.json ? nullptr : out, options.command == Command::Status);
    record::RunWatcher watcher(reporter, [](RunMessage message) {
        return std::string(RunCaptionText(CaptionOf(message))) + ": " + MessageText(RunMessageStringId(message));
    });
    CAdjustmentSequence run(params, watcher);
    LibraryMessages messages;
    // Start and Stop enclose Execute, so the lines collected are those the library wrote during
    // the run.
    messages.Start();
    report->exitStatus = Execute(options, run, *report, watcher);
    report->libraryMessages = messages.Stop();
    trace.Stop();
    switch (options.command) {
    case Command::Count:
        // A count of 1 gives "1 printer counted"; 0, or no count at all, gives "0 printers
        // counted".
        watcher.Conclude(std::to_string(report->count.value_or(0)) +
                         (report->count.value_or(0) == 1 ? " printer" : " printers") + " counted");
        break;
    case Command::Status:
        watcher.Conclude("fit for adjustment");
        break;
    case Command::Restart:
        watcher.Conclude(report->restart.value_or(false) ? "restart sent" : "restart not sent");
        break;
    default:
        break;
    }
    // The exit status the command will end with, an interruption's included.
    const platform::Interruption pending = platform::PendingInterruption();
    trace::TraceFacts footer = watcher.Footer(pending != platform::Interruption::None
                                                  ? platform::InterruptionExitStatus(pending)
                                                  : report->exitStatus);
    for (const std::string& line : report->libraryMessages) {
        footer.emplace_back("library message", line);
    }
    trace.Footer(trace::FactLines(footer));
    // A failed close replaces even a successful run's status with kExitOutputError, because the
    // record asked for is incomplete.
    if (!trace.Close()) {
        report->error = "cannot write the trace file " + trace::Quoted(options.tracePath) + ": " + trace.Error();
        report->exitStatus = kExitOutputError;
    }
    // Asked again because a signal may have come since the footer was made. It outranks the trace
    // error: the status becomes 130 for an interrupt, and the earlier error text is kept after the
    // interruption's.
    const platform::Interruption interruption = platform::PendingInterruption();
    if (interruption != platform::Interruption::None) {
        // The run ended by its failure path; this is the one line about it.
        report->interrupted = platform::InterruptionName(interruption);
        report->error = "interrupted by " + report->interrupted + "; " + SafeEndingSummary() +
                        (report->error.empty() ? "" : "; " + report->error);
        report->exitStatus = platform::InterruptionExitStatus(interruption);
    }
    // Comes after the last change to the error and exit status, as it reads the finished report.
    report->next = NextStep(*report, watcher.Outcome());
    if (!options.json) {
        errno = 0;
        for (const std::string& line : report->libraryMessages) {
            std::fprintf(out, "interface library: %s\n", line.c_str());
        }
        if (!report->next.empty()) {
            std::fprintf(out, "%s\n", report->next.c_str());
        }
        FlushOutput(out, *report);
    }
    return report->exitStatus;
}

}  // namespace diag
