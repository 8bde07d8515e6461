// The adjustment run behind START, and the ready check.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "protocol/printer_control.h"

namespace {

const char kCaptionError[] = "Error";
const char kCaptionResult[] = "Result";

constexpr DWORD kSensorPollIntervalMs = 500;
constexpr DWORD kReadBackDelayMs = 1000;
// Means no reading only when all three values hold it.
constexpr WORD kNoReading = 0xFFFF;
constexpr WORD kSensorFault = 0x8080;

// The ready time-out of the parameters in milliseconds; it also bounds the
// sensor polling.
DWORD ReadyTimeoutMs(const CAdjustParams& params) {
    // A parameter of 20 gives 20000 ms.
    return static_cast<DWORD>(params.m_nReadyTimeout) * 1000u;
}

// Goes through the unsigned type so that a negative value wraps predictably: -1 gives 0xFFFF,
// while 1338 stays 1338.
WORD Low16(LONG value) { return static_cast<WORD>(static_cast<DWORD>(value) & 0xFFFFu); }

}  // namespace

void CSensorAdjustDlg::ShowRunMessage(UINT nTextId, const char* caption) {
    CString text;
    text.LoadString(nTextId);
    // Blocks until the user closes the box, so whatever must reach the printer promptly has to be
    // sent before this call.
    MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void CSensorAdjustDlg::OnStart() {
    CWnd* pStart = GetDlgItem(IDC_START);
    if (pStart != nullptr) {
        pStart->EnableWindow(FALSE);
        // The run blocks the thread: paint START greyed now, not after it.
        pStart->UpdateWindow();
    }
    // Until the pipes are closed; the boxes show the normal cursor.
    CWaitCursor busy;

    CUsbPrinter printer;
    const BOOL connected = ConnectPrinter(&printer);
    // The result of RunAdjustment is not needed here: it has shown its own message, and the
    // restart below follows success and failure alike.
    if (connected) {
        RunAdjustment(&printer);
    }

    if (pStart != nullptr) {
        pStart->EnableWindow(TRUE);
        // A disabled button cannot hold the focus, so it is given back here; this message, unlike
        // a bare SetFocus, also keeps the dialog's default button in step.
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pStart->GetSafeHwnd()), TRUE);
    }
    // Comes last, after the result box is closed and START is usable again. A run that never
    // connected sends no restart.
    if (connected) {
        printer.RebootPrinter();
    }
}

// Goes from the count to the open to the wake-up command and stops at the first failure. Each
// failure shows its own message, so the caller adds none.
BOOL CSensorAdjustDlg::ConnectPrinter(CUsbPrinter* pPrinter) {
    if (!CheckPrinterCount(pPrinter)) {
        return FALSE;
    }
    if (!pPrinter->Open()) {
        ShowRunMessage(IDS_NOT_CONNECTED, kCaptionError);
        return FALSE;
    }
    CPrinterControl control;
    if (!control.SendEWU(pPrinter)) {
        ShowRunMessage(IDS_FAILED_RESTART, kCaptionError);
        return FALSE;
    }
    return TRUE;
}

BOOL CSensorAdjustDlg::CheckPrinterCount(CUsbPrinter* pPrinter) {
    const LONG count = pPrinter->CountPrinters();
    if (count == 1) {
        return TRUE;
    }
    // A count of 0 or below reads as not connected, 2 or more as several printers.
    ShowRunMessage(count < 1 ? IDS_NOT_CONNECTED : IDS_MULTIPLE_PRINTERS, kCaptionError);
    return FALSE;
}

BOOL CSensorAdjustDlg::IsReadyForAdjustment(CUsbPrinter* pPrinter, BOOL bCheckState) {
    PrinterStatus status{};
    int result;
    {
        // The scope ends the control object as soon as the wait is over; only the result and the
        // decoded status are used after it.
        CPrinterControl control;
        result = control.WaitReady(pPrinter, &status, ReadyTimeoutMs(m_params));
    }
    if (result != ERR_NONE) {
        return FALSE;
    }
    // Without the state check, a successful wait alone is enough.
    if (!bCheckState) {
        return TRUE;
    }
    return IsFitForAdjustment(status) ? TRUE : FALSE;
}

BOOL CSensorAdjustDlg::RunAdjustment(CUsbPrinter* pPrinter) {
    if (!IsReadyForAdjustment(pPrinter, TRUE)) {
        ShowRunMessage(IDS_FAILED_SEE_NOTE, kCaptionResult);
        return FALSE;
    }

    // From here on every way out switches the vM mode off first.
    auto fail = [&]() -> BOOL {
        // Sent before the box, which would otherwise leave the mode on until the user closes it.
        pPrinter->SendVM(0);
        ShowRunMessage(IDS_FAILED_SEE_NOTE, kCaptionResult);
        return FALSE;
    };

    // If vM 1 fails, A69C is not sent, but fail() still sends vM 0.
    if (!pPrinter->SendVM(1) || !pPrinter->SendA69C()) {
        return fail();
    }

    // Poll until the sensor delivers a reading, bounded like the ready wait.
    const DWORD timeoutMs = ReadyTimeoutMs(m_params);
    const DWORD start = GetTickCount();
    SensorReading reading{};
    for (;;) {
        if (!pPrinter->ReadSensor(&reading)) {
            return fail();
        }
        // One differing value is enough: 0xFFFF, 0xFFFF, 1254 ends the polling.
        if (reading.wValue1 != kNoReading || reading.wValue2 != kNoReading ||
            reading.wValue3 != kNoReading) {
            break;
        }
        // Checked after the read, so at least one poll is made even with a time-out of 0. With 20
        // s and pauses of 500 ms there are about 40 polls at most.
        if (TimeoutReached(start, GetTickCount(), timeoutMs)) {
            return fail();
        }
        Sleep(kSensorPollIntervalMs);
    }
    // All three values must show the fault; a single 0x8080 beside other values goes on to the
    // write.
    if (reading.wValue1 == kSensorFault && reading.wValue2 == kSensorFault &&
        reading.wValue3 == kSensorFault) {
        return fail();
    }

    const AdjustValues target = {Low16(m_params.GetTarget1()), Low16(m_params.GetTarget2()),
                                 Low16(m_params.GetTarget3()), Low16(m_params.GetTarget4())};
    if (!pPrinter->WriteAdjustValues(&target)) {
        return fail();
    }
    Sleep(kReadBackDelayMs);
    AdjustValues stored{};
    if (!pPrinter->ReadAdjustValues(&stored)) {
        return fail();
    }
    // The match must be exact: 1339 read back for a target of 1338 fails the run.
    if (stored.wValue1 != target.wValue1 || stored.wValue2 != target.wValue2 ||
        stored.wValue3 != target.wValue3 || stored.wValue4 != target.wValue4) {
        return fail();
    }

    pPrinter->SendVM(0);
    ShowRunMessage(IDS_SUCCESS, kCaptionResult);
    return TRUE;
}
