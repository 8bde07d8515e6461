// Watches a run for its record: passes every step on to the reporter that
// shows it, and notes what the record's footer says: the outcome in plain
// words, the box, the values written and read back, the duration.
#pragma once

#include "adjust/run_reporter.h"
#include "trace/trace_facts.h"

#include <functional>
#include <string>
#include <vector>

namespace record {

class RunWatcher : public CRunReporter {
public:
    // `boxText` gives what the box of a message says, caption and text.
    RunWatcher(CRunReporter& shown, std::function<std::string(RunMessage)> boxText);

    void ShowRunMessage(RunMessage message) override;
    void OnRunOver() override;
    void OnCount(LONG count) override;
    void OnOpen(BOOL ok) override;
    void OnEWU(bool ok) override;
    void OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) override;
    void OnReadyCheck(const ReadyVerdict& verdict) override;
    void OnVM(int mode, BOOL ok) override;
    void OnA69C(BOOL ok) override;
    void OnSensorPoll(BOOL ok, const SensorReading& reading) override;
    void OnSensorTimeout() override;
    void OnWriteValues(BOOL ok, const AdjustValues& values) override;
    void OnReadValues(BOOL ok, const AdjustValues& values) override;
    void OnRestart(BOOL ok) override;

    // What the run came to, in plain words ("success", "value 4 read back
    // is 1339, written 1338"); empty while nothing decided it.
    const std::string& Outcome() const { return m_outcome; }
    // The box: "Result: Failed ! Please refer ...", its lines joined.
    const std::string& Box() const { return m_box; }
    const std::vector<unsigned>& Written() const { return m_written; }
    const std::vector<unsigned>& ReadBack() const { return m_readBack; }

    // The outcome, when no step decided one (a command that ended well).
    void Conclude(const std::string& outcome) { Decide(outcome); }

    // The footer's facts: outcome, box, values, exit status (none when
    // negative), duration.
    trace::TraceFacts Footer(int exitStatus) const;

private:
    void Decide(const std::string& outcome);

    CRunReporter& m_shown;
    std::function<std::string(RunMessage)> m_boxText;
    DWORD m_startTick;
    std::string m_outcome;
    std::string m_box;
    std::vector<unsigned> m_written;
    std::vector<unsigned> m_readBack;
};

// "1230 922 1254 1338"
std::string ValuesText(const std::vector<unsigned>& values);

}  // namespace record
