// The tool's resources: the string tables and the dialog layouts of every
// language, generated from res/strings.rc, res/dialogs.rc and res/lang/*.rc
// (the scripts the Windows executable carries), and the icon.
#include "app/app_icon.h"
#include "app/resource.h"
#include "ui/resource_format.h"

static_assert(IDS_BOX_OK == ui::kBoxOkStringId, "the boxes' OK is the string the backends ask for");

namespace {

const ui::IconResource kIcons[] = {
    {IDR_MAINFRAME, "IDR_MAINFRAME", kAppIconPalette, kAppIconImages, kAppIconImageCount},
};
constexpr std::size_t kIconCount = sizeof kIcons / sizeof kIcons[0];

// kLanguageTables, English first: each language's strings, dialogs and
// the dialogs' controls.
#include "resource_script.inc"

}  // namespace

namespace ui {

const ResourceTable& ApplicationResources() { return kLanguageTables[0].table; }

const LanguageTable* ApplicationLanguages(std::size_t* count) {
    *count = sizeof kLanguageTables / sizeof kLanguageTables[0];
    return kLanguageTables;
}

}  // namespace ui
