// The main dialog: the note, START and Exit. The adjustment run that START
// performs is in adjust/adjustment_run.cpp, over the sequence it shares with
// the command line (adjust/adjustment_sequence.h).
#pragma once

#include "adjust/adjust_params.h"
#include "app/resource.h"
#include "link/usb_printer.h"
#include "ui/framework.h"

#include <string>

class CSensorAdjustDlg : public CDialog {
public:
    explicit CSensorAdjustDlg(CWnd* pParent = nullptr);
    ~CSensorAdjustDlg() override;

    enum { IDD = IDD_MAIN_DIALOG };

    // The ready check: the ready wait with the time-out of m_params, then,
    // when bCheckState is nonzero, the state fit for adjustment.
    BOOL IsReadyForAdjustment(CUsbPrinter* pPrinter, BOOL bCheckState);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnStart();
    void OnExit();

    // Steps of the adjustment run.
    BOOL ConnectPrinter(CUsbPrinter* pPrinter);
    BOOL CheckPrinterCount(CUsbPrinter* pPrinter);
    BOOL RunAdjustment(CUsbPrinter* pPrinter);
    // Shows string `nTextId` under `caption`, owned by the dialog.
    void ShowRunMessage(UINT nTextId, const char* caption);
    // The status line's new text; callable from the run's thread.
    void ShowStatus(const std::string& text);
    friend class CDialogRunReporter;

    HICON m_hIcon;
    CAdjustParams m_params;
    // The last run restarted the printer, which may not be back yet.
    bool m_bRestartPending = false;

    DECLARE_MESSAGE_MAP()
};
