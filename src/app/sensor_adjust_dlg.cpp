/*
 * Sets up the main dialog and handles its window messages. OnInitDialog puts the About entry, the
 * icons and the parameters in place; after that the message map routes system commands, painting
 * and the two buttons to their handlers.
 */
#include "app/sensor_adjust_dlg.h"

#include "app/about_dlg.h"

BEGIN_MESSAGE_MAP(CSensorAdjustDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_EXIT, OnExit)
END_MESSAGE_MAP()

CSensorAdjustDlg::CSensorAdjustDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(ui::LoadAppIcon(IDR_MAINFRAME)) {}

CSensorAdjustDlg::~CSensorAdjustDlg() = default;

void CSensorAdjustDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CSensorAdjustDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        // Without a text for the entry the separator is left out too.
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_params.Load();
    return TRUE;
}

void CSensorAdjustDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of a system command id itself, so they are masked off before
    // the comparison. IDM_ABOUTBOX, 0x0010, has them clear and can therefore match.
    if ((nID & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CSensorAdjustDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = ui::GetSystemMetrics(SM_CXICON);
        const int cyIcon = ui::GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // Centres the icon, with an odd remainder rounded up: a client width of 37 and an icon of
        // 32 give (37 - 32 + 1) / 2 = 3.
        const int x = (static_cast<int>(rect.right - rect.left) - cxIcon + 1) / 2;
        const int y = (static_cast<int>(rect.bottom - rect.top) - cyIcon + 1) / 2;

        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CSensorAdjustDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CSensorAdjustDlg::OnExit() { EndDialog(0); }
