// The Win32 user-interface types and constants the dialogs use. On Windows
// they come from <windows.h>; elsewhere these declarations carry the same
// names and values. HWND, HICON, HMENU and HDC are opaque outside Windows:
// each backend gives them its own meaning.
#pragma once

#include "platform/platform.h"

#ifndef _WIN32
#include <cstdint>

struct HWND__;
struct HICON__;
struct HMENU__;
struct HDC__;
typedef HWND__* HWND;
typedef HICON__* HICON;
typedef HMENU__* HMENU;
typedef HDC__* HDC;

typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::uintptr_t UINT_PTR;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFFu))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFFu))
#define MAKEWPARAM(lo, hi) \
    (static_cast<WPARAM>((static_cast<std::uint32_t>(static_cast<WORD>(lo))) | \
                         (static_cast<std::uint32_t>(static_cast<WORD>(hi)) << 16)))

// Window messages.
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYDRAGICON 0x0037u
#define WM_ICONERASEBKGND 0x0027u
#define WM_NEXTDLGCTL 0x0028u
#define WM_SETICON 0x0080u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u

// WM_SETICON sizes.
#define ICON_SMALL 0
#define ICON_BIG 1

// System commands (the low four bits are the platform's own).
#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

// Button notifications.
#define BN_CLICKED 0

// Dialog results and standard control ids.
#define IDOK 1
#define IDCANCEL 2

// Message boxes.
#define MB_OK 0x00000000u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION

// Menus.
#define MF_STRING 0x00000000u
#define MF_SEPARATOR 0x00000800u

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u

// Dialog styles.
#define DS_SETFONT 0x00000040u
#define DS_MODALFRAME 0x00000080u
#define DS_CENTER 0x00000800u

// Static control styles.
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_ICON 0x00000003u
#define SS_NOPREFIX 0x00000080u
#define SS_SUNKEN 0x00001000u

// Button styles.
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_MULTILINE 0x00002000u

#endif  // !_WIN32

// Framework command of the Help key, routed to the application object.
#ifndef ID_HELP
#define ID_HELP 0xE146u
#endif
