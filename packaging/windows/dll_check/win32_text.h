// The Windows helpers' texts and files by their wide names: UTF-8 inside,
// UTF-16 at every call into Windows.
#pragma once

#include <string>

namespace win32_text {

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

// The absolute form of a path (the path itself if Windows cannot give it).
std::wstring FullPath(const std::wstring& path);

// Empty when the file at `path` is the vendor's library for this program's
// architecture, else the reason, one line (vendor_dll::CheckImage).
std::string CheckLibraryFile(const std::wstring& path);

}  // namespace win32_text
