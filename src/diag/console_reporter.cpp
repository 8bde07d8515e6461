/*
 * Prints the events of a run as lines of plain text and fills the Report with the same facts as it
 * goes. A callback typically appends a step through Add, completes it, then prints through Line.
 * Some state passes from one callback to a later one: the last status bytes, which the ready check
 * shows, the values written, which the read-back is compared with, and the numbers of queries and
 * polls so far. Without an output stream nothing is printed, but the report is still filled in.
 */
#include "diag/console_reporter.h"

#include "adjust/adjustment_sequence.h"
#include "app/run_messages.h"
#include "platform/interruption.h"
#include "protocol/interruption_gate.h"

#include <cerrno>
#include <cstdarg>
#include <string>

namespace diag {

namespace {

// Stops at the end of `bytes`, so a short last row gives fewer pairs and nothing is read past the
// end. The buffer of four holds two digits and the terminating zero with room to spare.
std::string Hex(const std::vector<BYTE>& bytes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(bytes[i]));
        text += (i == from ? "" : " ") + std::string(digits);
    }
    return text;
}

// "condition 6 fails", "conditions 4 and 6 fail", "conditions 1, 4 and 6 fail".
std::string FailingConditions(const std::vector<std::size_t>& numbers) {
    std::string text = numbers.size() == 1 ? "condition " : "conditions ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
    }
    return text + (numbers.size() == 1 ? " fails" : " fail");
}

std::string ValuesText(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned v : values) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return text;
}

// A failed step's word: a request that the interruption kept back never
// reached the printer.
const char* Failed() { return LastRequestRefused() ? "not sent, the run is being interrupted" : "failed"; }

}  // namespace

// Line breaks become blanks, so that a message of several lines stays on one line of the output;
// the report's outcome keeps the text with its breaks.
std::string MessageText(UINT id) {
    std::string text = StringTableText(id);
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

std::string MessageName(UINT id) { return StringTableName(id); }

ConsoleReporter::ConsoleReporter(Report& report, std::FILE* out, bool statusDetail)
    : m_report(report), m_out(out), m_statusDetail(statusDetail) {}

void ConsoleReporter::Line(const char* format, ...) {
    if (m_out == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    // Cleared before the write, so that an errno left over from some earlier call is not taken for
    // this line's.
    errno = 0;
    std::vfprintf(m_out, format, args);
    va_end(args);
    std::fputc('\n', m_out);
    FlushOutput(m_out, m_report);
}

// The reference returned points into the report's steps. Callers finish with it before the next
// Add, since adding a step may move the ones already there.
Step& ConsoleReporter::Add(StepKind kind, bool ok) {
    m_report.steps.push_back(Step{});
    Step& step = m_report.steps.back();
    step.kind = kind;
    step.ok = ok;
    return step;
}

void ConsoleReporter::ShowRunMessage(RunMessage message) {
    const UINT id = RunMessageStringId(message);
    const char* caption = RunCaptionText(CaptionOf(message));
    // Recorded before the interruption is looked at, so the report has the outcome even when no
    // line about the box is printed.
    m_report.outcome = Outcome{message, MessageName(id), caption, StringTableText(id)};
    if (platform::Interrupted()) return;  // the tool shows no box either; the last line says why
    Line("the tool's box would say, under \"%s\": \"%s\"", caption, MessageText(id).c_str());
}

void ConsoleReporter::OnCount(LONG count) {
    m_report.count = count;
    Add(StepKind::Count, true).count = count;
    Line("count: %ld printer%s of the model", static_cast<long>(count), count == 1 ? "" : "s");
    const PrinterIds& ids = ActivePrinterIds();
    Line("USB IDs: %s", DescribePrinterIds(ids).c_str());
    if (IsTestPrinterIds(ids.wVendorID, ids.wProductID)) {
        Line("this build looks for the test IDs %s; it cannot find a real RX-8140KT",
             PrinterIdsText(ids.wVendorID, ids.wProductID).c_str());
    }
}

void ConsoleReporter::OnOpen(BOOL ok) {
    // Set on failure too: OnRunOver goes by this field to say why no restart was made.
    m_report.opened = ok != FALSE;
    Add(StepKind::Open, ok != FALSE);
    Line(ok ? "opening the printer (pipes PIPE00 and PIPE01): done"
            : "opening the printer (pipes PIPE00 and PIPE01): they did not open");
}

void ConsoleReporter::OnEWU(bool ok) {
    m_report.ewu = ok;
    Add(StepKind::EWU, ok);
    if (ok) {
        Line("waking the printer (EWU): done; it is restarted at the end, as the tool restarts it after every "
             "wake-up");
    } else {
        // The general word of Failed() is used only for a request held back by the interruption;
        // otherwise the line says what went wrong.
        Line("waking the printer (EWU): %s", LastRequestRefused() ? Failed() : "the command could not be sent");
    }
}

void ConsoleReporter::OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) {
    Step& step = Add(StepKind::StatusQuery, result == StatusQueryResult::Ok);
    step.result = QueryResultName(result);
    if (reply != nullptr) {
        // `reply` must point to at least 72 bytes. They are copied into the report as well,
        // because PrintStatus and OnReadyCheck need them after this callback has returned.
        step.bytes.assign(reply, reply + 72);
        m_report.statusBytes = step.bytes;
        // The fields shown are those of these bytes, or none.
        m_report.status.reset();
    }
    if (status != nullptr) {
        step.busy = status->bByte7Set != FALSE;
        m_report.status = *status;
    }
    // Failed queries count too. OnReadyCheck later uses the number to tell a single query from a
    // wait with repeated ones.
    ++m_statusQueries;
    if (status != nullptr) {
        // The joined string is a temporary that lives until the call to Line has ended, so passing
        // its c_str() is valid here.
        Line("asking the printer's status (GD0), query %d: %s", m_statusQueries,
             status->bByte7Set ? ("busy (" + BusyByte() + ")").c_str() : "not busy");
    } else if (result == StatusQueryResult::WrongSignature) {
        Line("asking the printer's status (GD0), query %d: failed: the reply begins %s, not E4 47 44 30", m_statusQueries,
             Hex(step.bytes, 0, 4).c_str());
    } else {
        const char* why = result == StatusQueryResult::PipesClosed  ? "the pipes are not open"
                          : result == StatusQueryResult::WriteFailed ? "GD0 could not be written"
                                                                     : "no whole reply of 72 bytes was read";
        // Of the three failures left, only a failed write can mean that the interruption kept the
        // request back; the other two keep their own reason.
        if (result == StatusQueryResult::WriteFailed && LastRequestRefused()) {
            Line("asking the printer's status (GD0), query %d: %s", m_statusQueries, Failed());
        } else {
            Line("asking the printer's status (GD0), query %d: failed: %s", m_statusQueries, why);
        }
    }
}

// Gives the value only when eight or more bytes are held: with 01 in that place the text is "byte
// 7 is 01", and without a reply just "byte 7".
std::string ConsoleReporter::BusyByte() const {
    return m_report.statusBytes.size() > 7 ? "byte 7 is " + Hex(m_report.statusBytes, 7, 1) : "byte 7";
}

void ConsoleReporter::PrintStatus() {
    const std::vector<BYTE>& bytes = m_report.statusBytes;
    if (!bytes.empty()) {
        Line("status bytes:");
        // A reply of 72 bytes gives five rows, labelled 0, 16, 32, 48 and 64; the last one holds
        // eight bytes.
        for (std::size_t row = 0; row < bytes.size(); row += 16) {
            Line("  %2u  %s", static_cast<unsigned>(row), Hex(bytes, row, 16).c_str());
        }
    }
    if (m_report.status) {
        Line("busy: %s (%s)", m_report.status->bByte7Set ? "yes" : "no", BusyByte().c_str());
    }
}

void ConsoleReporter::OnReadyCheck(const ReadyVerdict& verdict) {
    m_report.verdict = verdict;
    if (m_statusDetail) {
        PrintStatus();
    }
    // While the printer is busy the check is not made: its conditions are
    // shown as they stand, not as failures.
    const bool busy = verdict.waitResult == ERR_TIMEOUT;
    std::vector<std::size_t> failing;
    // The conditions are worked out from the status, so without a valid one nothing is listed.
    // With one, they are listed when detail was asked for or when the printer is not ready.
    if (verdict.statusValid && (m_statusDetail || !verdict.ready)) {
        Line(busy ? "conditions of the ready check, not made while the printer is busy; as they stand:"
                  : "conditions of the ready check:");
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            const bool holds = ConditionHolds(kReadyConditions[i], verdict.status);
            const char* mark = busy ? (holds ? "would pass" : "would fail") : (holds ? "pass" : "FAIL");
            Line("  %zu %s: %s", i + 1, mark,
                 ConditionDescription(kReadyConditions[i], m_report.statusBytes, holds).c_str());
        }
    }
    switch (verdict.waitResult) {
    case ERR_NONE:
        if (verdict.ready) {
            Line("verdict: fit for adjustment");
            break;
        }
        // Collects every failing condition, not just the first, with the numbers of the list
        // above: indexes 3 and 5 go in as 4 and 6, and the verdict reads "conditions 4 and 6
        // fail".
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            if (!ConditionHolds(kReadyConditions[i], verdict.status)) failing.push_back(i + 1);
        }
        Line("verdict: not fit for adjustment: %s", FailingConditions(failing).c_str());
        Line("(each condition is a byte of the status, its bits and the value they must have; what a bit stands for "
             "in the printer, its documentation or its support knows)");
        break;
    case ERR_TIMEOUT:
        // One query: no wait was asked for (status without --wait).
        if (m_statusQueries <= 1) {
            Line("verdict: not fit for adjustment yet: the printer is busy (%s); "
                 "'rx8140kt-diag status --wait' waits for it as the tool's run does",
                 BusyByte().c_str());
        } else {
            // More than one query means that the wait was made and ran out, so the advice is to
            // prepare the printer and not simply to wait.
            Line("verdict: not fit for adjustment: the printer stayed busy through the ready wait (%s, %d status "
                 "queries); prepare it as the tool's note says, then try 'rx8140kt-diag status --wait' again",
                 BusyByte().c_str(), m_statusQueries);
        }
        break;
    default:
        Line("verdict: not fit for adjustment: the status query failed");
        break;
    }
}

void ConsoleReporter::OnVM(int mode, BOOL ok) {
    // Any mode other than 0 is noted as switching on; the step's value keeps the number itself.
    Add(mode != 0 ? StepKind::VMOn : StepKind::VMOff, ok != FALSE).values = {static_cast<unsigned>(mode)};
    Line("%s: %s", mode != 0 ? "switching to adjustment mode (vM on)" : "leaving adjustment mode (vM off)",
         ok ? "done" : Failed());
}

void ConsoleReporter::OnA69C(BOOL ok) {
    Add(StepKind::A69C, ok != FALSE);
    Line("starting the sensor (a69C): %s", ok ? "done" : Failed());
}

void ConsoleReporter::OnSensorPoll(BOOL ok, const SensorReading& r) {
    ++m_sensorPolls;
    Step& step = Add(StepKind::SensorPoll, ok != FALSE);
    // A failed poll still counts and has its step, but the step gets no values, because the
    // reading holds nothing to show.
    if (!ok) {
        Line("reading the sensor (a67C), poll %d: %s", m_sensorPolls, Failed());
        return;
    }
    step.values = {r.wValue1, r.wValue2, r.wValue3};
    const char* meaning = "";
    // The test for a missing reading comes first, so a reading that met both tests would be shown
    // as not there yet, not as an error.
    if (IsNoSensorReading(r)) {
        meaning = " (no reading yet)";
    } else if (IsSensorFault(r)) {
        meaning = " (sensor error)";
    }
    Line("reading the sensor (a67C), poll %d: %s%s", m_sensorPolls, ValuesText(step.values).c_str(), meaning);
}

// Adds no step of its own: the polls that led up to the time-out are already in the report.
void ConsoleReporter::OnSensorTimeout() { Line("reading the sensor (a67C): no reading within the time-out"); }

void ConsoleReporter::OnWriteValues(BOOL ok, const AdjustValues& v) {
    Step& step = Add(StepKind::WriteValues, ok != FALSE);
    step.values = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
    // Kept whether or not the write succeeded, for the comparison in OnReadValues.
    m_written = step.values;
    if (!ok && LastRequestRefused()) {
        Line("values (a60E) %s: %s", Failed(), ValuesText(step.values).c_str());
        return;
    }
    // The format itself depends on the result; both forms take the one string of values.
    Line(ok ? "values written (a60E): %s" : "values not written (a60E): %s", ValuesText(step.values).c_str());
}

void ConsoleReporter::OnReadValues(BOOL ok, const AdjustValues& v) {
    Step& step = Add(StepKind::ReadValues, ok != FALSE);
    if (!ok) {
        Line("values read back: %s", Failed());
        return;
    }
    step.values = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
    Line("values read back (a66E): %s", ValuesText(step.values).c_str());
    // Bounded by both lists, so with no values written before there is nothing to compare. Each
    // difference gets its own line: with 10 20 30 40 written and 10 21 30 41 read back, values 2
    // and 4 are reported.
    for (std::size_t i = 0; i < step.values.size() && i < m_written.size(); ++i) {
        if (step.values[i] != m_written[i]) {
            Line("MISMATCH: value %zu read back is %u, written %u", i + 1, step.values[i], m_written[i]);
        }
    }
}

// Explains why no restart follows. A run that never came to opening has no `opened` value and
// counts as not opened. When the printer was opened and the wake-up either went out or was never
// tried, nothing is printed here and the restart is left to OnRestart.
void ConsoleReporter::OnRunOver() {
    // The restart follows only an opened printer, and after EWU only a sent one.
    if (!m_report.opened.value_or(false)) {
        Line("restarting the printer: not done; no printer was opened");
    } else if (m_report.ewu && !*m_report.ewu) {
        Line("restarting the printer: not done; the wake-up did not go out, so the printer is left as it is");
    }
}

void ConsoleReporter::OnRestart(BOOL ok) {
    m_report.restart = ok != FALSE;
    Add(StepKind::Restart, ok != FALSE);
    // Tested before the plain failure, so that a command held back by the interruption is not
    // described as one that could not be sent.
    if (!ok && LastRequestRefused()) {
        Line("restarting the printer (BREBOOT-PRINTER): %s", Failed());
    } else if (!ok) {
        Line("restarting the printer (BREBOOT-PRINTER): the command could not be sent; the printer was not "
             "restarted");
    } else if (m_report.ewu) {
        // The condition asks whether a wake-up was noted at all, not whether it succeeded: `ewu`
        // is an optional value, and it is empty when the run had no wake-up.
        Line("restarting the printer (BREBOOT-PRINTER): sent; it restarts, as the tool restarts it after every wake-up");
    } else {
        Line("restarting the printer (BREBOOT-PRINTER): sent");
    }
}

}  // namespace diag
