// In-memory Win32 dialog templates (DLGTEMPLATEEX) built from the layout
// data of ui/resource_format.h, for DialogBoxIndirectParam.
#pragma once

#include "ui/resource_format.h"

#include <vector>

namespace ui::win32 {

// The template in DWORD-aligned storage; data() is what DialogBoxIndirect
// takes. The dialog keeps the layout's position (0, 0), styles and font; each
// control is a child, visible, with the layout's styles added.
std::vector<DWORD> BuildDialogTemplate(const DialogTemplate& tmpl);

}  // namespace ui::win32
