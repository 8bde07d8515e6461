// Resource identifiers of the tool.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_START 1000
#define IDC_EXIT 1001
#define IDC_STATUS 1002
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
// Why the session should not end during a run (Windows shows it).
#define IDS_SESSION_BLOCKED 3002
#define IDS_BAD_PRINTER_IDS 2105

// The main dialog's status line: the step of the run, then its outcome.
#define IDS_STATUS_LOOKING 3100
#define IDS_STATUS_WAITING_READY 3101
#define IDS_STATUS_MODE_ON 3102
#define IDS_STATUS_READING_SENSOR 3103
#define IDS_STATUS_WRITING 3104
#define IDS_STATUS_READING_BACK 3105
#define IDS_STATUS_RESTARTING 3106
#define IDS_CAUSE_SUCCESS 3110
#define IDS_CAUSE_NO_PRINTER 3111
#define IDS_CAUSE_NO_PRINTER_RESTARTING 3112
#define IDS_CAUSE_PRINTERS 3113
#define IDS_CAUSE_NOT_OPENED 3114
#define IDS_CAUSE_LIBRARY 3115
#define IDS_CAUSE_EWU 3116
#define IDS_CAUSE_BUSY 3117
#define IDS_CAUSE_CONDITION 3118
#define IDS_CAUSE_NO_ANSWER 3119
#define IDS_CAUSE_SENSOR_TIMEOUT 3120
#define IDS_CAUSE_SENSOR_FAULT 3121
#define IDS_CAUSE_MISMATCH 3122
#define IDS_STEP_STATUS 3130
#define IDS_STEP_MODE_ON 3131
#define IDS_STEP_SENSOR_START 3132
#define IDS_STEP_SENSOR_POLL 3133
#define IDS_STEP_WRITE 3134
#define IDS_STEP_READ_BACK 3135
#define IDS_ORDINAL_1 3140
#define IDS_ORDINAL_2 3141
#define IDS_ORDINAL_3 3142
#define IDS_ORDINAL_4 3143

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Title of the main dialog, also the name of the single-instance mutex and
// the product name of the version record.
#define APP_TITLE "RX-8140KT color sensor adjustment tool"
// A second named mutex that rx8140kt-diag holds beside APP_TITLE's, so that
// the tool tells it from a copy of its own.
#define DIAG_MUTEX_NAME APP_TITLE " - rx8140kt-diag"
