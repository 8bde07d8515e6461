// The adjustment operations of the main dialog. START runs the shared
// sequence (adjustment_sequence.h) as the dialog's held work (ui/backend.h,
// RunHeld): the window stays alive and takes no input meanwhile. The
// dialog shows the run's messages as boxes and its steps in the status
// line, and gives START back once the run is over.
#include "adjust/adjustment_sequence.h"
#include "app/resource.h"
#include "app/run_keeping.h"
#include "app/run_messages.h"
#include "app/run_status.h"
#include "app/sensor_adjust_dlg.h"
#include "link/usb_lib_binding.h"
#include "platform/interruption.h"
#include "protocol/interruption_gate.h"

#include <string>

namespace {

std::string LibraryProblem() { return g_usbLib.ProblemText(); }

}  // namespace

// How the dialog reports a run: each message in a box owned by the dialog,
// each step in the status line; when the run is over, START (if given)
// enabled and focused again. The run may call it on a thread of its own:
// what touches a window goes to the user-interface thread.
class CDialogRunReporter : public CRunStatus {
public:
    CDialogRunReporter(CSensorAdjustDlg& dlg, CWnd* pStart)
        : CRunStatus(dlg.m_bRestartPending, [&dlg](const std::string& text) { dlg.ShowStatus(text); },
                     &LibraryProblem),
          m_dlg(dlg),
          m_pStart(pStart) {}

    // An interrupted run ends without a box.
    void ShowRunMessage(RunMessage message) override {
        CRunStatus::ShowRunMessage(message);
        // An interrupted run ends without a box.
        if (platform::Interrupted()) {
            return;
        }
        CSensorAdjustDlg& dlg = m_dlg;
        ui::CallOnUiThread(
            [&dlg, message]() { dlg.ShowRunMessage(RunMessageStringId(message), RunCaptionText(CaptionOf(message))); },
            true);
    }

    void OnRunOver() override {
        if (m_pStart == nullptr) {
            return;
        }
        CSensorAdjustDlg& dlg = m_dlg;
        CWnd* start = m_pStart;
        ui::CallOnUiThread(
            [&dlg, start]() {
                start->EnableWindow(TRUE);
                dlg.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(start->GetSafeHwnd()), TRUE);
            },
            true);
    }

private:
    CSensorAdjustDlg& m_dlg;
    CWnd* m_pStart;
};

void CSensorAdjustDlg::ShowRunMessage(UINT nTextId, const char* caption) {
    CString text;
    text.LoadString(nTextId);
    // The run names its captions in English, the table's words: the box
    // shows the same string in the user's language.
    CString localCaption(caption);
    const ui::StringResource* english = ui::ApplicationResources().FindStringByText(caption);
    if (english != nullptr) {
        localCaption.LoadString(english->id);
    }
    MessageBox(text, localCaption, MB_OK | MB_ICONEXCLAMATION);
}

void CSensorAdjustDlg::ShowStatus(const std::string& text) {
    ui::CallOnUiThread(
        [this, text]() {
            if (CWnd* status = GetDlgItem(IDC_STATUS)) {
                status->SetWindowText(text.c_str());
            }
        },
        false);
}

void CSensorAdjustDlg::OnStart() {
    CWnd* pStart = GetDlgItem(IDC_START);
    if (pStart != nullptr) {
        pStart->EnableWindow(FALSE);
        // Painted greyed now, before the run's work begins.
        pStart->UpdateWindow();
    }
    // Until the pipes are closed; the boxes show the normal cursor.
    CWaitCursor busy;

    CUsbPrinter printer;
    CDialogRunReporter reporter(*this, pStart);
    CString blockReason;
    blockReason.LoadString(IDS_SESSION_BLOCKED);
    {
        // Kept before the process may end on an interruption below.
        CKeptRun kept(reporter);
        ui::RunHeld(this, blockReason, [&]() {
            CAdjustmentSequence(m_params, kept.Reporter()).Perform(&printer);
            printer.Close();
        });
    }
    m_bRestartPending = reporter.Restarted();
    if (platform::Interrupted()) {
        platform::EndAfterInterruption(
            (std::string("interrupted by ") + platform::InterruptionName(platform::PendingInterruption()) +
             "; " + SafeEndingSummary())
                .c_str());
    }
}

BOOL CSensorAdjustDlg::ConnectPrinter(CUsbPrinter* pPrinter) {
    CDialogRunReporter reporter(*this, nullptr);
    return CAdjustmentSequence(m_params, reporter).ConnectPrinter(pPrinter);
}

BOOL CSensorAdjustDlg::CheckPrinterCount(CUsbPrinter* pPrinter) {
    CDialogRunReporter reporter(*this, nullptr);
    return CAdjustmentSequence(m_params, reporter).CheckPrinterCount(pPrinter);
}

BOOL CSensorAdjustDlg::IsReadyForAdjustment(CUsbPrinter* pPrinter, BOOL bCheckState) {
    CDialogRunReporter reporter(*this, nullptr);
    return CAdjustmentSequence(m_params, reporter).IsReadyForAdjustment(pPrinter, bCheckState);
}

BOOL CSensorAdjustDlg::RunAdjustment(CUsbPrinter* pPrinter) {
    CDialogRunReporter reporter(*this, nullptr);
    return CAdjustmentSequence(m_params, reporter).RunAdjustment(pPrinter);
}
