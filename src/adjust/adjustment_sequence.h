// The adjustment run itself, for the dialog's START and the command line
// alike: the same steps in the same order with the same pauses and the
// same failures; a CRunReporter decides what the user sees.
#pragma once

#include "adjust/adjust_params.h"
#include "adjust/run_reporter.h"
#include "link/usb_printer.h"

// What the run makes of a sensor reading: all three values 0xFFFF, no
// reading yet (poll again); all three 0x8080, a sensor fault.
bool IsNoSensorReading(const SensorReading& reading);
bool IsSensorFault(const SensorReading& reading);

class CAdjustmentSequence {
public:
    CAdjustmentSequence(const CAdjustParams& params, CRunReporter& reporter);

    // One START click on the link: ConnectPrinter, then RunAdjustment, then,
    // when the printer was connected, the restart. TRUE when connected.
    BOOL Perform(CUsbPrinter* pPrinter);
    // The same up to the ready check and no further: ConnectPrinter, the
    // ready check with `timeoutMs` (0: one status query), the restart.
    // TRUE when connected; the verdict goes to the reporter.
    BOOL PerformReadyCheck(CUsbPrinter* pPrinter, DWORD timeoutMs);
    // CheckPrinterCount and Open, then the restart alone.
    BOOL PerformRestart(CUsbPrinter* pPrinter);

    // The steps.
    BOOL ConnectPrinter(CUsbPrinter* pPrinter);
    BOOL CheckPrinterCount(CUsbPrinter* pPrinter);
    BOOL RunAdjustment(CUsbPrinter* pPrinter);
    // The ready wait with the time-out of the parameters, then, when
    // bCheckState is nonzero, the state fit for adjustment.
    BOOL IsReadyForAdjustment(CUsbPrinter* pPrinter, BOOL bCheckState);

    // The ready time-out of the parameters in milliseconds.
    DWORD ReadyTimeoutMs() const;

private:
    // ConnectPrinter, `step` when connected, the run over, the restart when
    // connected. TRUE when connected.
    template <typename Step>
    BOOL PerformConnected(CUsbPrinter* pPrinter, Step step);
    BOOL OpenPrinter(CUsbPrinter* pPrinter);
    BOOL CheckReady(CUsbPrinter* pPrinter, BOOL bCheckState, DWORD timeoutMs);
    void Restart(CUsbPrinter* pPrinter);
    // vM off, leaving the adjustment mode, then the failure message; FALSE.
    BOOL LeaveAdjustmentModeAndFail(CUsbPrinter* pPrinter);

    const CAdjustParams& m_params;
    CRunReporter& m_reporter;
};
