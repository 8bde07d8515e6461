/*
 * Stands between a run and the reporter that shows it: each step is passed on unchanged to
 * m_shown, after anything the record needs has been noted. Steps that settle the run call Decide,
 * and Footer turns what was noted into facts. m_shown is held by reference, so that reporter must
 * outlive the watcher.
 */
#include "record/run_watcher.h"

#include "adjust/adjustment_sequence.h"
#include "protocol/ready_conditions.h"

#include <utility>

namespace record {

std::string ValuesText(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned v : values) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return text;
}

// The footer's duration counts from this construction, not from the first step.
RunWatcher::RunWatcher(CRunReporter& shown, std::function<std::string(RunMessage)> boxText)
    : m_shown(shown), m_boxText(std::move(boxText)), m_startTick(GetTickCount()) {}

// The first outcome wins, so that a failure's consequences do not hide its cause: after "no
// printer found", a failed open changes nothing. Conclude comes through here too and cannot
// replace an earlier outcome.
void RunWatcher::Decide(const std::string& outcome) {
    if (m_outcome.empty()) m_outcome = outcome;
}

void RunWatcher::ShowRunMessage(RunMessage message) {
    // Each message replaces the one before, so the footer shows the last box. Line ends become
    // spaces to keep it on one line.
    m_box = m_boxText(message);
    for (char& c : m_box) {
        if (c == '\n') c = ' ';
    }
    m_shown.ShowRunMessage(message);
}

void RunWatcher::OnRunOver() { m_shown.OnRunOver(); }

void RunWatcher::OnCount(LONG count) {
    if (count < 1) {
        Decide("no printer found");
    } else if (count > 1) {
        Decide("more than one printer found (" + std::to_string(count) + ")");
    }
    m_shown.OnCount(count);
}

void RunWatcher::OnOpen(BOOL ok) {
    if (!ok) Decide("the printer was counted, but its pipes did not open");
    m_shown.OnOpen(ok);
}

void RunWatcher::OnEWU(bool ok) {
    if (!ok) Decide("the printer did not take the wake-up command");
    m_shown.OnEWU(ok);
}

void RunWatcher::OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) {
    m_shown.OnStatusQuery(result, reply, status);
}

// The wait's result is tested first; the status conditions are judged only when the wait ended
// with ERR_NONE.
void RunWatcher::OnReadyCheck(const ReadyVerdict& verdict) {
    if (verdict.waitResult == ERR_TIMEOUT) {
        Decide("the printer stayed busy");
    } else if (verdict.waitResult != ERR_NONE) {
        Decide("the status query failed");
    } else if (!verdict.ready) {
        std::string failing;
        // Conditions are counted from 1 in the text: failures at indexes 0 and 2 give "1, 3".
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            if (!ConditionHolds(kReadyConditions[i], verdict.status)) {
                failing += (failing.empty() ? "" : ", ") + std::to_string(i + 1);
            }
        }
        Decide("the printer's status is not the one fit for adjustment (condition " + failing + ")");
    }
    m_shown.OnReadyCheck(verdict);
}

// A failure with mode 0 is passed on but does not settle the outcome.
void RunWatcher::OnVM(int mode, BOOL ok) {
    if (mode != 0 && !ok) Decide("switching to adjustment mode failed");
    m_shown.OnVM(mode, ok);
}

void RunWatcher::OnA69C(BOOL ok) {
    if (!ok) Decide("starting the sensor failed");
    m_shown.OnA69C(ok);
}

void RunWatcher::OnSensorPoll(BOOL ok, const SensorReading& reading) {
    if (!ok) {
        Decide("reading the sensor failed");
    } else if (IsSensorFault(reading)) {
        Decide("the sensor reported an error");
    }
    m_shown.OnSensorPoll(ok, reading);
}

void RunWatcher::OnSensorTimeout() {
    Decide("the sensor gave no reading in time");
    m_shown.OnSensorTimeout();
}

void RunWatcher::OnWriteValues(BOOL ok, const AdjustValues& v) {
    // Noted even when the write failed, so that the footer shows what was tried.
    m_written = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
    if (!ok) Decide("writing the values failed");
    m_shown.OnWriteValues(ok, v);
}

void RunWatcher::OnReadValues(BOOL ok, const AdjustValues& v) {
    if (!ok) {
        Decide("reading the values back failed");
    } else {
        m_readBack = {v.wValue1, v.wValue2, v.wValue3, v.wValue4};
        // Only the first difference is named; the footer lists both sets. If no write was noted,
        // m_written is empty: the loop compares nothing, the equality below is false, and neither
        // success nor a mismatch is decided.
        for (std::size_t i = 0; i < m_readBack.size() && i < m_written.size(); ++i) {
            if (m_readBack[i] != m_written[i]) {
                Decide("value " + std::to_string(i + 1) + " read back is " + std::to_string(m_readBack[i]) +
                       ", written " + std::to_string(m_written[i]));
                break;
            }
        }
        if (m_readBack == m_written) Decide("success");
    }
    m_shown.OnReadValues(ok, v);
}

void RunWatcher::OnRestart(BOOL ok) { m_shown.OnRestart(ok); }

trace::TraceFacts RunWatcher::Footer(int exitStatus) const {
    trace::TraceFacts facts;
    facts.emplace_back("outcome", m_outcome.empty() ? "none" : m_outcome);
    facts.emplace_back("box", m_box.empty() ? "none" : m_box);
    if (!m_written.empty()) facts.emplace_back("written", ValuesText(m_written));
    if (!m_readBack.empty()) facts.emplace_back("read back", ValuesText(m_readBack));
    if (exitStatus >= 0) facts.emplace_back("exit status", std::to_string(exitStatus));
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    facts.emplace_back("duration ms", std::to_string(GetTickCount() - m_startTick));
    return facts;
}

}  // namespace record
