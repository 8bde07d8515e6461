// The seam between the adjustment run and whoever watches it: the dialog
// shows the run's messages as boxes; the command line prints every step.
#pragma once

#include "adjust/run_message.h"
#include "link/usb_printer.h"
#include "protocol/printer_control.h"

// How the ready check ended.
struct ReadyVerdict {
    int waitResult;          // ERR_NONE, ERR_TIMEOUT, or ERR_NOT_OPEN (a query failed)
    BOOL stateChecked;       // the status test was made
    BOOL ready;              // the check's result
    PrinterStatus status;    // the status of the last query; valid when that query succeeded
    bool statusValid;
};

class CRunReporter : public CStatusObserver {
public:
    // A message of the run; its caption is CaptionOf(message).
    virtual void ShowRunMessage(RunMessage message) = 0;
    // The run is over and its messages closed; the restart comes next.
    virtual void OnRunOver() {}

    // Steps as they happen.
    virtual void OnCount(LONG /*count*/) {}
    virtual void OnOpen(BOOL /*ok*/) {}
    virtual void OnEWU(bool /*ok*/) {}
    void OnStatusQuery(StatusQueryResult, const BYTE*, const PrinterStatus*) override {}
    virtual void OnReadyCheck(const ReadyVerdict& /*verdict*/) {}
    virtual void OnVM(int /*mode*/, BOOL /*ok*/) {}
    virtual void OnA69C(BOOL /*ok*/) {}
    virtual void OnSensorPoll(BOOL /*ok*/, const SensorReading& /*reading*/) {}
    virtual void OnSensorTimeout() {}
    virtual void OnWriteValues(BOOL /*ok*/, const AdjustValues& /*values*/) {}
    virtual void OnReadValues(BOOL /*ok*/, const AdjustValues& /*values*/) {}
    virtual void OnRestart(BOOL /*ok*/) {}
};
