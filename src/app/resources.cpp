// The tool's resources: the string table and the dialog layouts, generated
// from res/strings.rc and res/dialogs.rc (the scripts the Windows executable
// carries), and the icon.
#include "app/app_icon.h"
#include "app/resource.h"
#include "ui/resource_format.h"

namespace {

// kStrings, kDialogs and the dialogs' controls.
#include "resource_script.inc"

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
