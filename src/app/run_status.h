// The main dialog's status line: what the run does now and for how long,
// and once it is over, why it ended as it did, in plain words from the
// run's own steps. It watches the run as a reporter does; every text comes
// from the string table.
#pragma once

#include "adjust/run_reporter.h"

#include <functional>
#include <string>

class CRunStatus : public CRunReporter {
public:
    // The line's text, whenever it changes.
    using Publish = std::function<void(const std::string& text)>;

    // `restartPending`: the run before this one restarted the printer, which
    // may not be back yet. `libraryProblem` gives the interface library's own
    // words for the last failure, "" when it has none.
    CRunStatus(bool restartPending, Publish publish, std::function<std::string()> libraryProblem);

    const std::string& Text() const { return m_text; }
    // Whether this run sent the restart.
    bool Restarted() const { return m_restarted; }

    // The outcome has been reached; its box comes next.
    void ShowRunMessage(RunMessage message) override;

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

private:
    void Show(const std::string& text);
    // The step the run is in, and the seconds since it began where it waits.
    void Step(UINT id);
    void ShowWaited(UINT id);
    // The first cause found is the one kept; later steps add nothing.
    void Cause(const std::string& text);
    void NoAnswer(UINT stepId);

    bool m_restartPending;
    Publish m_publish;
    std::function<std::string()> m_libraryProblem;
    std::string m_text;
    std::string m_cause;
    UINT m_step = 0;
    DWORD m_stepStart = 0;
    AdjustValues m_written{};
    bool m_restarted = false;
};

// String `id` with %1, %2 ... replaced by `args` in order; a number without
// an argument stays as it is.
std::string FormatString(UINT id, std::initializer_list<std::string> args);
