// The adjustment operations of the main dialog. START runs the shared
// sequence (adjustment_sequence.h); the dialog shows its messages as boxes
// and gives START back once the run is over.
#include "adjust/adjustment_sequence.h"
#include "app/resource.h"
#include "app/run_keeping.h"
#include "app/run_messages.h"
#include "app/sensor_adjust_dlg.h"
#include "platform/interruption.h"
#include "protocol/interruption_gate.h"

#include <string>

// How the dialog reports a run: each message in a box owned by the dialog;
// when the run is over, START (if given) enabled and focused again.
class CDialogRunReporter : public CRunReporter {
public:
    CDialogRunReporter(CSensorAdjustDlg& dlg, CWnd* pStart) : m_dlg(dlg), m_pStart(pStart) {}

    // An interrupted run ends without a box.
    void ShowRunMessage(RunMessage message) override {
        if (!platform::Interrupted()) {
            m_dlg.ShowRunMessage(RunMessageStringId(message), RunCaptionText(CaptionOf(message)));
        }
    }

    void OnRunOver() override {
        if (m_pStart != nullptr) {
            m_pStart->EnableWindow(TRUE);
            m_dlg.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_pStart->GetSafeHwnd()), TRUE);
        }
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
    CDialogRunReporter reporter(*this, pStart);
    CKeptRun kept(reporter);
    CAdjustmentSequence(m_params, kept.Reporter()).Perform(&printer);
    if (platform::Interrupted()) {
        printer.Close();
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
