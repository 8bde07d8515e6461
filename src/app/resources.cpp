// The tool's resources: string table, dialog layouts and icon.
#include "app/app_icon.h"
#include "app/resource.h"
#include "ui/resource_format.h"

namespace {

const ui::StringResource kStrings[] = {
    {IDS_ABOUTBOX, "IDS_ABOUTBOX", "&About..."},
    {IDS_NOT_CONNECTED, "IDS_NOT_CONNECTED",
     "Printer is not connected.\nPlease check a cable connection, and turn the printer OFF and "
     "then ON.\nAnd please start again."},
    {IDS_MULTIPLE_PRINTERS, "IDS_MULTIPLE_PRINTERS",
     "Two or more printers are connected.\nPlease connect only one printer.\nAnd please start "
     "again."},
    {IDS_FAILED_RESTART, "IDS_FAILED_RESTART",
     "Failed !\nPlease turn the printer OFF and then ON, and start again."},
    {IDS_FAILED_SEE_NOTE, "IDS_FAILED_SEE_NOTE",
     "Failed !\nPlease refer to the instruction on the top screen."},
    {IDS_SUCCESS, "IDS_SUCCESS", "Success !\nThe printer will be restarted."},
};

const char kNote[] =
    "Note:\n- Do NOT install paper and ink ribbon.\n- Close the top door and the slide door with "
    "mounting the front cover bin.\n- Escape from the Menu mode by pressing MENU button on "
    "RX-8140KT.\n";

const ui::ControlTemplate kMainControls[] = {
    {ui::ControlKind::Frame, IDC_STATIC, 16, 11, 174, 72, nullptr, SS_SUNKEN, 0, 0},
    {ui::ControlKind::Static, IDC_STATIC, 19, 14, 168, 66, kNote, SS_LEFT, 0, 0},
    {ui::ControlKind::PushButton, IDC_START, 77, 94, 52, 23, "START",
     BS_DEFPUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 0, 0},
    {ui::ControlKind::PushButton, IDC_EXIT, 159, 123, 36, 16, "Exit", BS_PUSHBUTTON | WS_TABSTOP, 0,
     0},
};

const ui::ControlTemplate kAboutControls[] = {
    {ui::ControlKind::Icon, IDC_STATIC, 11, 17, 20, 20, nullptr, SS_ICON, 0, IDR_MAINFRAME},
    {ui::ControlKind::Static, IDC_STATIC, 40, 10, 151, 16,
     "RX8140 color sensor adjustment Tool\nVersion 1.00", SS_CENTER, 0, 0},
    {ui::ControlKind::Static, IDC_STATIC, 37, 32, 151, 32,
     "For service use only.\nAdjusts the colour sensor of the RX-8140KT.\nNo warranty of any kind.",
     SS_CENTER, 0, 0},
    {ui::ControlKind::PushButton, IDOK, 194, 7, 50, 14, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0},
};

const ui::DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "IDD_ABOUTBOX", 251, 71, "About", "MS Sans Serif", 8,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, kAboutControls,
     sizeof kAboutControls / sizeof kAboutControls[0]},
    {IDD_MAIN_DIALOG, "IDD_MAIN_DIALOG", 206, 150, APP_TITLE, "MS Sans Serif", 8,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW,
     kMainControls, sizeof kMainControls / sizeof kMainControls[0]},
};

const ui::IconResource kIcons[] = {
    {IDR_MAINFRAME, "IDR_MAINFRAME", kAppIconPalette, kAppIconImages, kAppIconImageCount},
};

const ui::ResourceTable kResources = {
    kStrings, sizeof kStrings / sizeof kStrings[0], kDialogs, sizeof kDialogs / sizeof kDialogs[0],
    kIcons,   sizeof kIcons / sizeof kIcons[0],
};

}  // namespace

namespace ui {

const ResourceTable& ApplicationResources() { return kResources; }

}  // namespace ui
