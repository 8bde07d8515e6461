// What one command found out: filled by the reporter as the run goes, then
// printed as text or JSON.
#pragma once

#include "adjust/run_reporter.h"
#include "link/printer_ids.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace diag {

// The steps of a run as the report lists them; StepName holds their names.
enum class StepKind {
    Count,
    Open,
    EWU,
    StatusQuery,
    VMOn,
    VMOff,
    A69C,
    SensorPoll,
    WriteValues,
    ReadValues,
    Restart,
};

// The step's name in the report: "count", "status query", "vM on", ...
const char* StepName(StepKind kind);

struct Step {
    StepKind kind = StepKind::Count;
    bool ok = false;
    std::optional<LONG> count;     // count
    std::string result;            // status query: "ok", "pipes-closed", ...
    std::optional<bool> busy;      // status query that succeeded
    std::vector<BYTE> bytes;       // status query: the reply, when read in full
    std::vector<unsigned> values;  // sensor poll, write values, read values
};

struct Outcome {
    RunMessage message;
    std::string idName;   // "IDS_SUCCESS"
    std::string caption;
    std::string text;
};

struct Report {
    std::string command;
    // The USB IDs the command used, once the setting was read.
    std::optional<PrinterIds> usbIds;
    int exitStatus = 0;
    std::optional<LONG> count;
    std::optional<bool> opened;
    std::optional<bool> ewu;
    std::vector<Step> steps;
    // The reply of the last status query that read a whole one, and its
    // decoding when its signature was right.
    std::vector<BYTE> statusBytes;
    std::optional<PrinterStatus> status;
    std::optional<ReadyVerdict> verdict;
    std::optional<Outcome> outcome;
    std::optional<bool> restart;
    std::vector<std::string> libraryMessages;
    // What interrupted the command ("SIGTERM"); "" when nothing did.
    std::string interrupted;
    std::string error;
    // What to do next, after an outcome other than success ("Next: ...").
    std::string next;
    // Why a write to the command's output first failed (an errno value);
    // 0 while none has.
    int outputError = 0;
};

// Flushes `out`, the command's output, after a write; the first failure
// of a write or flush stays in report.outputError.
void FlushOutput(std::FILE* out, Report& report);

// "fit", "not-fit", "busy" or "query-failed".
const char* VerdictName(const ReadyVerdict& verdict);
// "ok", "pipes-closed", "write-failed", "read-failed", "wrong-signature".
const char* QueryResultName(StatusQueryResult result);

// The reply bytes a condition reads, e.g. "21 00".
std::string ConditionBytes(const ReadyCondition& condition, const std::vector<BYTE>& reply);
// What the status says about a condition in plain words, with the bytes, the
// bits and what they must be: "a flag that must be on is off (byte 38 is DF,
// bit 5 clear, want bit 5 set)".
std::string ConditionDescription(const ReadyCondition& condition, const std::vector<BYTE>& reply, bool holds);

}  // namespace diag
