// The pixels of the application icon IDR_MAINFRAME (app_icon_data.cpp,
// drawn by res/make_icon.py, which also writes res/app_icon.ico).
#pragma once

#include "ui/resource_format.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kAppIconImageCount = 2;   // 32x32, then 16x16
extern const std::uint32_t kAppIconPalette[16];
extern const ui::IconImage kAppIconImages[kAppIconImageCount];
