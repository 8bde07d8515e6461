#include "diag/diag_report.h"

#include <cstdio>

namespace diag {

const char* VerdictName(const ReadyVerdict& verdict) {
    switch (verdict.waitResult) {
    case ERR_NONE:
        return verdict.ready ? "fit" : "not-fit";
    case ERR_TIMEOUT:
        return "busy";
    default:
        return "query-failed";
    }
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
    for (std::size_t i = 0; i < condition.length && condition.offset + i < reply.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(reply[condition.offset + i]));
        text += (i == 0 ? "" : " ") + std::string(digits);
    }
    return text;
}

}  // namespace diag
