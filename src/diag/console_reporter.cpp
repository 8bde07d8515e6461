#include "diag/console_reporter.h"

#include "adjust/adjustment_sequence.h"

#include "ui/resource_format.h"

#include <cstdarg>
#include <string>

namespace diag {

namespace {

std::string Hex(const std::vector<BYTE>& bytes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(bytes[i]));
        text += (i == from ? "" : " ") + std::string(digits);
    }
    return text;
}

std::string ValuesText(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned v : values) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return text;
}

}  // namespace

std::string MessageText(UINT id) {
    const ui::StringResource* string = ui::Resources().FindString(id);
    std::string text = string != nullptr ? string->text : "";
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

std::string MessageName(UINT id) {
    const ui::StringResource* string = ui::Resources().FindString(id);
    return string != nullptr ? string->name : std::to_string(id);
}

ConsoleReporter::ConsoleReporter(Report& report, std::FILE* out, bool statusDetail)
    : m_report(report), m_out(out), m_statusDetail(statusDetail) {}

void ConsoleReporter::Line(const char* format, ...) {
    if (m_out == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(m_out, format, args);
    va_end(args);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

Step& ConsoleReporter::Add(const char* name, bool ok) {
    m_report.steps.push_back(Step{});
    Step& step = m_report.steps.back();
    step.name = name;
    step.ok = ok;
    return step;
}

void ConsoleReporter::ShowRunMessage(UINT nTextId, const char* caption) {
    const ui::StringResource* string = ui::Resources().FindString(nTextId);
    m_report.outcome = Outcome{nTextId, MessageName(nTextId), caption, string != nullptr ? string->text : ""};
    Line("%s: %s [%s]", caption, MessageText(nTextId).c_str(), MessageName(nTextId).c_str());
}

void ConsoleReporter::OnCount(LONG count) {
    m_report.count = count;
    Add("count", true).count = count;
    Line("count: %ld printer%s of the model", static_cast<long>(count), count == 1 ? "" : "s");
}

void ConsoleReporter::OnOpen(BOOL ok) {
    m_report.opened = ok != FALSE;
    Add("open", ok != FALSE);
    Line(ok ? "open: PIPE00 and PIPE01 open" : "open: the pipe pair did not open");
}

void ConsoleReporter::OnEWU(bool ok) {
    m_report.ewu = ok;
    Add("EWU", ok);
    Line(ok ? "EWU: sent" : "EWU: not written");
}

void ConsoleReporter::OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) {
    Step& step = Add("status query", result == StatusQueryResult::Ok);
    step.result = QueryResultName(result);
    if (reply != nullptr) {
        step.bytes.assign(reply, reply + 72);
        m_report.statusBytes = step.bytes;
        // The fields shown are those of these bytes, or none.
        m_report.status.reset();
    }
    if (status != nullptr) {
        step.busy = status->bByte7Set != FALSE;
        m_report.status = *status;
    }
    ++m_statusQueries;
    if (status != nullptr) {
        Line("status query %d: %s", m_statusQueries, status->bByte7Set ? "busy (byte 7 not 0)" : "not busy");
    } else if (result == StatusQueryResult::WrongSignature) {
        Line("status query %d: failed: the reply begins %s, not E4 47 44 30", m_statusQueries,
             Hex(step.bytes, 0, 4).c_str());
    } else {
        const char* why = result == StatusQueryResult::PipesClosed  ? "the pipes are not open"
                          : result == StatusQueryResult::WriteFailed ? "GD0 could not be written"
                                                                     : "no whole reply of 72 bytes was read";
        Line("status query %d: failed: %s", m_statusQueries, why);
    }
}

void ConsoleReporter::PrintStatus() {
    const std::vector<BYTE>& bytes = m_report.statusBytes;
    if (!bytes.empty()) {
        Line("status bytes:");
        for (std::size_t row = 0; row < bytes.size(); row += 16) {
            Line("  %2u  %s", static_cast<unsigned>(row), Hex(bytes, row, 16).c_str());
        }
    }
    if (!m_report.status) {
        return;
    }
    const PrinterStatus& s = *m_report.status;
    Line("decoded status:");
    Line("  wStatus           0x%04X", static_cast<unsigned>(s.wStatus));
    Line("  bByte6Set         %d", s.bByte6Set ? 1 : 0);
    Line("  bByte7Set         %d", s.bByte7Set ? 1 : 0);
    Line("  wWord14           0x%04X", static_cast<unsigned>(s.wWord14));
    Line("  bByte34Bit0Clear  %d", s.bByte34Bit0Clear ? 1 : 0);
    Line("  bByte57Bit0Set    %d", s.bByte57Bit0Set ? 1 : 0);
    Line("  bByte38Bit5Clear  %d", s.bByte38Bit5Clear ? 1 : 0);
    Line("  bByte39Bit1Set    %d", s.bByte39Bit1Set ? 1 : 0);
    Line("busy: %s", s.bByte7Set ? "yes" : "no");
}

void ConsoleReporter::OnReadyCheck(const ReadyVerdict& verdict) {
    m_report.verdict = verdict;
    if (m_statusDetail) {
        PrintStatus();
    }
    if (verdict.statusValid && (m_statusDetail || !verdict.ready)) {
        Line("conditions of the ready check:");
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            const ReadyCondition& c = kReadyConditions[i];
            const unsigned value = c.value(verdict.status);
            std::string where = c.length == 2 ? "bytes " + std::to_string(c.offset) + "-" +
                                                    std::to_string(c.offset + 1)
                                              : "byte " + std::to_string(c.offset);
            std::string bits;
            if (c.mask != 0xFF) {
                char mask[16];
                std::snprintf(mask, sizeof mask, " mask 0x%02X", static_cast<unsigned>(c.mask));
                bits = mask;
            }
            char shown[16];
            std::snprintf(shown, sizeof shown, c.length == 2 ? "0x%04X" : "%u", value);
            Line("  %zu %-17s %s = %s%s -> %s, must be %s: %s", i + 1, c.field, where.c_str(),
                 ConditionBytes(c, m_report.statusBytes).c_str(), bits.c_str(), shown, c.requirement,
                 c.holds(value) ? "pass" : "FAIL");
        }
    }
    std::string why;
    if (verdict.waitResult == ERR_NONE && !verdict.ready) {
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            if (!ConditionHolds(kReadyConditions[i], verdict.status)) {
                why += (why.empty() ? "" : ", ") + std::string("condition ") + std::to_string(i + 1) + " (" +
                       kReadyConditions[i].field + ")";
            }
        }
        why = ": " + why + " fails";
    }
    switch (verdict.waitResult) {
    case ERR_NONE:
        Line(verdict.ready ? "verdict: fit for adjustment" : "verdict: not fit for adjustment%s", why.c_str());
        break;
    case ERR_TIMEOUT:
        Line("verdict: not fit for adjustment: the printer is busy");
        break;
    default:
        Line("verdict: not fit for adjustment: the status query failed");
        break;
    }
}

void ConsoleReporter::OnVM(int mode, BOOL ok) {
    Add(mode != 0 ? "vM on" : "vM off", ok != FALSE).values = {static_cast<unsigned>(mode)};
    Line("vM %s: %s", mode != 0 ? "on" : "off", ok ? "ok" : "failed");
}

void ConsoleReporter::OnA69C(BOOL ok) {
    Add("a69C", ok != FALSE);
    Line("a69C: %s", ok ? "ok" : "failed");
}

void ConsoleReporter::OnSensorPoll(BOOL ok, const SensorReading& r) {
    ++m_sensorPolls;
    Step& step = Add("sensor poll", ok != FALSE);
    if (!ok) {
        Line("sensor poll %d: failed", m_sensorPolls);
        return;
    }
    step.values = {r.wValue1, r.wValue2, r.wValue3};
    const char* meaning = "";
    if (IsNoSensorReading(r)) {
        meaning = " (no reading yet)";
    } else if (IsSensorFault(r)) {
        meaning = " (sensor error)";
    }
    Line("sensor poll %d: %s%s", m_sensorPolls, ValuesText(step.values).c_str(), meaning);
}

void ConsoleReporter::OnSensorTimeout() { Line("sensor: no reading within the time-out"); }

void ConsoleReporter::OnWriteValues(BOOL ok, const AdjustValues& v) {
    Step& step = Add("write values", ok != FALSE);
    step.values = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
    Line(ok ? "values written: %s" : "values not written: %s", ValuesText(step.values).c_str());
}

void ConsoleReporter::OnReadValues(BOOL ok, const AdjustValues& v) {
    Step& step = Add("read values", ok != FALSE);
    if (!ok) {
        Line("values read back: failed");
        return;
    }
    step.values = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
    Line("values read back: %s", ValuesText(step.values).c_str());
}

void ConsoleReporter::OnRestart(BOOL ok) {
    m_report.restart = ok != FALSE;
    Add("restart", ok != FALSE);
    Line(ok ? "restart: BREBOOT-PRINTER sent" : "restart: BREBOOT-PRINTER not written");
}

}  // namespace diag
