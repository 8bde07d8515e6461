// The About box.
#pragma once

#include "app/resource.h"
#include "ui/framework.h"

// Ties the IDD_ABOUTBOX template to a dialog without handlers or data of its own.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
