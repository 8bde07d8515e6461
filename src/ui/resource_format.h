// Resources as plain data: the string table, the dialog layouts and the
// icons. Every backend builds its windows from these; the application
// supplies one ResourceTable (ui::ApplicationResources()).
#pragma once

#include "ui/user_types.h"

#include <cstddef>
#include <cstdint>

namespace ui {

struct StringResource {
    UINT id;
    const char* name;   // the identifier's name, e.g. "IDS_SUCCESS" (for traces)
    const char* text;   // "\n" is a line break
};

enum class ControlKind {
    Static,       // text; SS_LEFT wraps inside its rectangle, SS_CENTER centres each line
    Frame,        // an empty static of id IDC_STATIC, drawn as a frame (SS_SUNKEN: a sunken edge)
    Icon,         // SS_ICON; shows icon `iconId`
    PushButton,   // BS_PUSHBUTTON or BS_DEFPUSHBUTTON, optionally BS_MULTILINE
};

// One control. Positions and sizes in dialog units; `style` and `exStyle`
// hold the Win32 style bits beyond WS_CHILD | WS_VISIBLE, which every
// control has.
struct ControlTemplate {
    ControlKind kind;
    int id;            // -1: no id of its own (IDC_STATIC)
    short x;
    short y;
    short cx;
    short cy;
    const char* text;  // nullptr: none
    DWORD style;
    DWORD exStyle;
    UINT iconId;       // ControlKind::Icon only
};

// One dialog. Controls are listed in tab order. The position is 0, 0: the
// backend centres the dialog (an owned one over its owner, inside the work
// area; an unowned one in the work area).
struct DialogTemplate {
    UINT id;
    const char* name;       // "IDD_MAIN_DIALOG"
    short cx;
    short cy;
    const char* title;
    const char* fontName;   // backends off Windows use the desktop's UI font
    WORD pointSize;
    DWORD style;            // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME ...
    DWORD exStyle;          // WS_EX_APPWINDOW ...
    const ControlTemplate* controls;
    std::size_t controlCount;
};

// One image of an icon: `size` x `size` pixels of 16 colours. `pixels`
// holds one palette index per pixel, rows top to bottom; `mask` one byte
// per pixel, nonzero where the pixel is transparent.
struct IconImage {
    int size;
    const std::uint8_t* pixels;
    const std::uint8_t* mask;
};

struct IconResource {
    UINT id;
    const char* name;
    const std::uint32_t* palette;   // 16 colours, 0x00RRGGBB
    const IconImage* images;        // largest first
    std::size_t imageCount;
};

struct ResourceTable {
    const StringResource* strings;
    std::size_t stringCount;
    const DialogTemplate* dialogs;
    std::size_t dialogCount;
    const IconResource* icons;
    std::size_t iconCount;

    const StringResource* FindString(UINT id) const;
    const DialogTemplate* FindDialog(UINT id) const;
    const IconResource* FindIcon(UINT id) const;
    // The entry whose text is exactly `text`; nullptr if none.
    const StringResource* FindStringByText(const char* text) const;
};

// The string that labels the OK button of a message box where the backend
// draws the box itself (off Windows); the application's table has it.
constexpr UINT kBoxOkStringId = 2104;

// One language's texts and layouts (the icons are shared).
struct LanguageTable {
    const char* tag;   // "en", "de", "pt_BR": language, and region where it matters
    WORD langId;       // the Windows language id of its resources (0x0409 ...)
    ResourceTable table;
};

// Defined by the application (the executable links its resources in): the
// English table, and every language's, English first.
const ResourceTable& ApplicationResources();
const LanguageTable* ApplicationLanguages(std::size_t* count);

// The table in use: the language's chosen at start-up (ui/language.h;
// English unless one was), unless a test has put another in place.
// SetResources(nullptr) removes the override; returns the previous one.
const ResourceTable& Resources();
const ResourceTable* SetResources(const ResourceTable* table);

}  // namespace ui
