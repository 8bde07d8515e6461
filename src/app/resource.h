// Resource identifiers of the tool.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_START 1000
#define IDC_EXIT 1001
#define IDS_NOT_CONNECTED 2000
#define IDS_MULTIPLE_PRINTERS 2001
#define IDS_FAILED_RESTART 2007
#define IDS_FAILED_SEE_NOTE 2008
#define IDS_SUCCESS 2024
// Texts of the boxes beyond the run's messages: their captions, the
// start-up boxes and the OK button of the boxes off Windows.
#define IDS_CAPTION_ERROR 2100
#define IDS_CAPTION_RESULT 2101
#define IDS_LIBRARY_MISSING 2102
#define IDS_LOCK_UNAVAILABLE 2103
#define IDS_BOX_OK 2104
#define IDS_DIAG_HOLDS_PRINTER 3000
#define IDS_LOCK_NO_FOLDER 3001
#define IDS_BAD_PRINTER_IDS 2105

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Title of the main dialog, also the name of the single-instance mutex and
// the product name of the version record.
#define APP_TITLE "RX-8140KT color sensor adjustment tool"
// A second named mutex that rx8140kt-diag holds beside APP_TITLE's, so that
// the tool tells it from a copy of its own.
#define DIAG_MUTEX_NAME APP_TITLE " - rx8140kt-diag"
