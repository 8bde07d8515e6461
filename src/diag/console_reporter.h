// How the command line reports a run: every step on its own line as it
// happens (unless the output is JSON), and every fact into a Report.
#pragma once

#include "adjust/run_reporter.h"
#include "diag/diag_report.h"

#include <cstdio>

namespace diag {

class ConsoleReporter : public CRunReporter {
public:
    // `out` null: nothing is printed (JSON comes at the end). With
    // `statusDetail` the ready check prints the whole status and every
    // condition, else only the conditions of a failed check.
    ConsoleReporter(Report& report, std::FILE* out, bool statusDetail);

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
    void OnRunOver() override;
    void OnRestart(BOOL ok) override;

private:
    void Line(const char* format, ...);
    Step& Add(StepKind kind, bool ok);
    void PrintStatus();
    // "byte 7 is 01", the busy flag of the last status reply.
    std::string BusyByte() const;

    Report& m_report;
    std::FILE* m_out;
    bool m_statusDetail;
    int m_statusQueries = 0;
    int m_sensorPolls = 0;
    std::vector<unsigned> m_written;
};

// The text of string `id` of the tool's string table, its lines joined by
// spaces, and the name of the id ("IDS_SUCCESS").
std::string MessageText(UINT id);
std::string MessageName(UINT id);

}  // namespace diag
