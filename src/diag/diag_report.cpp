/*
 * Turns the values a run leaves behind into the words the report prints. The name functions map
 * codes to fixed strings, and the condition functions show which reply bytes a condition read and
 * how they compare with what it wants. FlushOutput stands apart: it records the first output
 * failure in the report.
 */
#include "diag/diag_report.h"

#include <cerrno>
#include <cstdio>

namespace diag {

void FlushOutput(std::FILE* out, Report& report) {
    // The flush comes first in the test, so it runs even when a failure is already recorded.
    // ferror catches an earlier write that failed although this flush succeeds.
    if ((std::fflush(out) != 0 || std::ferror(out)) && report.outputError == 0) {
        // 0 means no failure, so an errno of 0 is stored as EIO.
        report.outputError = errno != 0 ? errno : EIO;
    }
}

const char* VerdictName(const ReadyVerdict& verdict) {
    // The ready flag counts only after ERR_NONE; a timeout is "busy" whatever the flag says.
    switch (verdict.waitResult) {
    case ERR_NONE:
        return verdict.ready ? "fit" : "not-fit";
    case ERR_TIMEOUT:
        return "busy";
    default:
        return "query-failed";
    }
}

const char* StepName(StepKind kind) {
    switch (kind) {
    case StepKind::Count: return "count";
    case StepKind::Open: return "open";
    case StepKind::EWU: return "EWU";
    case StepKind::StatusQuery: return "status query";
    case StepKind::VMOn: return "vM on";
    case StepKind::VMOff: return "vM off";
    case StepKind::A69C: return "a69C";
    case StepKind::SensorPoll: return "sensor poll";
    case StepKind::WriteValues: return "write values";
    case StepKind::ReadValues: return "read values";
    case StepKind::Restart: return "restart";
    }
    return "?";
}

const char* QueryResultName(StatusQueryResult result) {
    switch (result) {
    case StatusQueryResult::Ok: return "ok";
    case StatusQueryResult::PipesClosed: return "pipes-closed";
    case StatusQueryResult::WriteFailed: return "write-failed";
    case StatusQueryResult::ReadFailed: return "read-failed";
    case StatusQueryResult::WrongSignature: return "wrong-signature";
    }
    return "?";
}

std::string ConditionBytes(const ReadyCondition& condition, const std::vector<BYTE>& reply) {
    std::string text;
    // Stops at the end of a short reply: with offset 14, length 2 and 15 bytes, only byte 14 is
    // shown.
    for (std::size_t i = 0; i < condition.length && condition.offset + i < reply.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(reply[condition.offset + i]));
        text += (i == 0 ? "" : " ") + std::string(digits);
    }
    return text;
}

std::string ConditionDescription(const ReadyCondition& condition, const std::vector<BYTE>& reply, bool holds) {
    const std::string at = std::to_string(condition.offset);
    std::string text = std::string(holds ? condition.holdsText : condition.failsText) + " (" +
                       (condition.length == 2 ? "bytes " + at + " and " + std::to_string(condition.offset + 1) + " are "
                                              : "byte " + at + " is ") +
                       ConditionBytes(condition, reply);
    if (condition.mask != 0xFF && condition.offset < reply.size()) {
        // Finds the lowest set bit of the mask: 0x20 gives bit 5, and a reply byte DF then reads
        // "bit 5 clear". The limit of 7 ends the search for a mask of 0.
        int bit = 0;
        while (bit < 7 && ((condition.mask >> bit) & 1) == 0) ++bit;
        text += ", bit " + std::to_string(bit) + ((reply[condition.offset] & condition.mask) != 0 ? " set" : " clear");
    }
    return text + ", want " + condition.wanted + ")";
}

}  // namespace diag
