/*
 * Drives one printer through connecting, the ready check, the adjustment and the restart, telling
 * the reporter about each step. The Perform methods are the complete runs; they share the opening
 * steps and announce the end of the run before restarting. RunAdjustment does the real work: vM
 * on, A69C, polling the sensor, writing the targets and comparing what is read back. Once vM on
 * has been tried, every exit sends vM off before its message. Failures reach the user through the
 * reporter, so the return values only steer the flow.
 */
#include "adjust/adjustment_sequence.h"

#include "platform/interruption.h"
#include "protocol/printer_control.h"

namespace {

constexpr DWORD kSensorPollIntervalMs = 500;
constexpr DWORD kReadBackDelayMs = 1000;
// Keeps the low 16 bits: 65537 would give 1, and 1230 stays 1230.
WORD Low16(LONG value) { return static_cast<WORD>(static_cast<DWORD>(value) & 0xFFFFu); }

}  // namespace

bool IsNoSensorReading(const SensorReading& r) {
    // A partly filled reading, such as 0xFFFF, 0xFFFF, 1254, is not "none" and ends the polling.
    return r.wValue1 == 0xFFFF && r.wValue2 == 0xFFFF && r.wValue3 == 0xFFFF;
}

bool IsSensorFault(const SensorReading& r) {
    return r.wValue1 == 0x8080 && r.wValue2 == 0x8080 && r.wValue3 == 0x8080;
}

// Both are held by reference, so the parameters and the reporter must outlive this object.
CAdjustmentSequence::CAdjustmentSequence(const CAdjustParams& params, CRunReporter& reporter)
    : m_params(params), m_reporter(reporter) {}

// It also bounds the sensor polling.
DWORD CAdjustmentSequence::ReadyTimeoutMs() const {
    return static_cast<DWORD>(m_params.m_nReadyTimeout) * 1000u;
}

// The common frame of the runs that need the wake-up command. What `step` returns is dropped; the
// result says only whether the printer was connected.
template <typename Step>
BOOL CAdjustmentSequence::PerformConnected(CUsbPrinter* pPrinter, Step step) {
    // An interruption from here on ends the run by its failure path
    // (protocol/interruption_gate.h); the PC stays awake meanwhile.
    const platform::RunInProgress run;
    const BOOL connected = ConnectPrinter(pPrinter);
    if (connected) {
        step();
    }
    // Called after a failed connection too, so that a reporter which took something away for the
    // run, such as the START button, can give it back.
    m_reporter.OnRunOver();
    if (connected) {
        Restart(pPrinter);
    }
    return connected;
}

BOOL CAdjustmentSequence::Perform(CUsbPrinter* pPrinter) {
    return PerformConnected(pPrinter, [&] { RunAdjustment(pPrinter); });
}

BOOL CAdjustmentSequence::PerformReadyCheck(CUsbPrinter* pPrinter, DWORD timeoutMs) {
    // Never switches vM on, so there is no mode to leave before the restart.
    return PerformConnected(pPrinter, [&] { CheckReady(pPrinter, TRUE, timeoutMs); });
}

BOOL CAdjustmentSequence::PerformRestart(CUsbPrinter* pPrinter) {
    const platform::RunInProgress run;
    // Uses OpenPrinter rather than ConnectPrinter, so no EWU goes out before the restart.
    const BOOL opened = OpenPrinter(pPrinter);
    m_reporter.OnRunOver();
    if (opened) {
        Restart(pPrinter);
    }
    return opened;
}

void CAdjustmentSequence::Restart(CUsbPrinter* pPrinter) { m_reporter.OnRestart(pPrinter->RebootPrinter()); }

BOOL CAdjustmentSequence::OpenPrinter(CUsbPrinter* pPrinter) {
    if (!CheckPrinterCount(pPrinter)) {
        return FALSE;
    }
    const BOOL opened = pPrinter->Open();
    // Reported before the message, so a step log shows the cause ahead of its consequence.
    m_reporter.OnOpen(opened);
    if (!opened) {
        m_reporter.ShowRunMessage(RunMessage::NotConnected);
        return FALSE;
    }
    return TRUE;
}

BOOL CAdjustmentSequence::ConnectPrinter(CUsbPrinter* pPrinter) {
    if (!OpenPrinter(pPrinter)) {
        return FALSE;
    }
    CPrinterControl control;
    const bool sent = control.SendEWU(pPrinter);
    m_reporter.OnEWU(sent);
    // Returns FALSE although the pipes are open, so the callers skip both the step and the
    // restart.
    if (!sent) {
        m_reporter.ShowRunMessage(RunMessage::FailedRestart);
        return FALSE;
    }
    return TRUE;
}

BOOL CAdjustmentSequence::CheckPrinterCount(CUsbPrinter* pPrinter) {
    const LONG count = pPrinter->CountPrinters();
    m_reporter.OnCount(count);
    if (count == 1) {
        return TRUE;
    }
    // Counts of 0 or below give NotConnected, 2 or more MultiplePrinters.
    m_reporter.ShowRunMessage(count < 1 ? RunMessage::NotConnected : RunMessage::MultiplePrinters);
    return FALSE;
}

BOOL CAdjustmentSequence::IsReadyForAdjustment(CUsbPrinter* pPrinter, BOOL bCheckState) {
    return CheckReady(pPrinter, bCheckState, ReadyTimeoutMs());
}

// Waits for the printer, then judges its state if asked, and sends one verdict to the reporter
// whichever way it ends.
BOOL CAdjustmentSequence::CheckReady(CUsbPrinter* pPrinter, BOOL bCheckState, DWORD timeoutMs) {
    // Remembers the status the last query decoded, for the verdict; none
    // when the last query failed.
    class LastStatus : public CStatusObserver {
    public:
        explicit LastStatus(CRunReporter& reporter) : m_reporter(reporter) {}
        void OnStatusQuery(StatusQueryResult result, const BYTE* reply, const PrinterStatus* status) override {
            // Set anew on each query: after a good reply followed by a failed one, m_status still
            // holds the old status but is marked invalid.
            m_valid = status != nullptr;
            if (status != nullptr) {
                m_status = *status;
            }
            // Passed on because WaitReady takes this observer in the reporter's place; without it
            // the reporter would miss the single queries.
            m_reporter.OnStatusQuery(result, reply, status);
        }
        CRunReporter& m_reporter;
        PrinterStatus m_status{};
        bool m_valid = false;
    } last(m_reporter);

    PrinterStatus status{};
    int result;
    {
        CPrinterControl control;
        result = control.WaitReady(pPrinter, &status, timeoutMs, &last);
    }
    // Begins as not ready and not checked, which stands after a time-out or failed query; the last
    // status goes along in those cases too.
    ReadyVerdict verdict{result, FALSE, FALSE, last.m_status, last.m_valid};
    if (result == ERR_NONE) {
        verdict.stateChecked = bCheckState;
        // The || is evaluated before the ?:, so with bCheckState 0 the status is not examined and
        // the verdict is TRUE.
        verdict.ready = !bCheckState || IsFitForAdjustment(status) ? TRUE : FALSE;
    }
    m_reporter.OnReadyCheck(verdict);
    return verdict.ready;
}

// Every way out after vM on: vM off first, then the failure message.
BOOL CAdjustmentSequence::LeaveAdjustmentModeAndFail(CUsbPrinter* pPrinter) {
    // SendVM runs first, as the argument, and its result is reported. The message comes after it
    // because a box may stay open until the user closes it.
    m_reporter.OnVM(0, pPrinter->SendVM(0));
    m_reporter.ShowRunMessage(RunMessage::FailedSeeNote);
    return FALSE;
}

BOOL CAdjustmentSequence::RunAdjustment(CUsbPrinter* pPrinter) {
    // vM is not on yet, so this exit shows the message without sending vM 0.
    if (!IsReadyForAdjustment(pPrinter, TRUE)) {
        m_reporter.ShowRunMessage(RunMessage::FailedSeeNote);
        return FALSE;
    }

    const BOOL vmOn = pPrinter->SendVM(1);
    m_reporter.OnVM(1, vmOn);
    if (!vmOn) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }
    const BOOL a69c = pPrinter->SendA69C();
    m_reporter.OnA69C(a69c);
    if (!a69c) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }

    // Poll until the sensor delivers a reading, bounded like the ready wait.
    const DWORD timeoutMs = ReadyTimeoutMs();
    // Taken only now, so the ready wait does not eat into the polling: with 20 s each may last its
    // full time.
    const DWORD start = GetTickCount();
    SensorReading reading{};
    for (;;) {
        const BOOL read = pPrinter->ReadSensor(&reading);
        m_reporter.OnSensorPoll(read, reading);
        if (!read) {
            return LeaveAdjustmentModeAndFail(pPrinter);
        }
        if (!IsNoSensorReading(reading)) {
            break;
        }
        // Comes after the read, so even a time-out of 0 allows one poll; a reading that arrives
        // late still counts.
        if (TimeoutReached(start, GetTickCount(), timeoutMs)) {
            m_reporter.OnSensorTimeout();
            return LeaveAdjustmentModeAndFail(pPrinter);
        }
        Sleep(kSensorPollIntervalMs);
    }
    // 0x8080 is not 0xFFFF, so a fault ends the loop like a reading and has to be sorted out here,
    // before anything is written.
    if (IsSensorFault(reading)) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }

    // Kept for the comparison below, which must use the 16-bit values sent, not the LONG
    // parameters.
    const AdjustValues target = {Low16(m_params.GetTarget1()), Low16(m_params.GetTarget2()),
                                 Low16(m_params.GetTarget3()), Low16(m_params.GetTarget4())};
    const BOOL written = pPrinter->WriteAdjustValues(&target);
    m_reporter.OnWriteValues(written, target);
    if (!written) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }
    Sleep(kReadBackDelayMs);
    AdjustValues stored{};
    const BOOL readBack = pPrinter->ReadAdjustValues(&stored);
    m_reporter.OnReadValues(readBack, stored);
    if (!readBack) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }
    // All four must match exactly; one unit off in any of them fails the run.
    if (stored.wValue1 != target.wValue1 || stored.wValue2 != target.wValue2 ||
        stored.wValue3 != target.wValue3 || stored.wValue4 != target.wValue4) {
        return LeaveAdjustmentModeAndFail(pPrinter);
    }

    m_reporter.OnVM(0, pPrinter->SendVM(0));
    m_reporter.ShowRunMessage(RunMessage::Success);
    return TRUE;
}
