/*
 * Converts between UTF-16 and UTF-8, resolves full paths, and checks a library file given by its
 * wide name. CheckLibraryFile reads the bytes through the wide path, so names outside the ANSI
 * code page work, and leaves the verdict to vendor_dll::CheckImage. The path is converted to UTF-8
 * just for the messages.
 */
#include "win32_text.h"

#include <windows.h>

#include <cstdio>

#include "vendor_dll_check.h"

namespace win32_text {
namespace {

// Far past any real library: refused unread beyond this.
constexpr std::size_t kMaxImage = 64u << 20;

// The file's bytes up to just past kMaxImage; false when it cannot be read.
bool ReadImage(const std::wstring& path, std::string* image) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t count;
  image->clear();
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    image->append(buffer, count);
    if (image->size() > kMaxImage) break;
  }
  // The error state has to be taken before fclose, which ends the stream's life.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  // The first call's size includes the terminator, the second's length does not: 5 and then 4 for
  // C:\a. A length not below size means the path grew between the calls, and the buffer is not
  // valid.
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

std::string CheckLibraryFile(const std::wstring& path) {
  std::string image;
  const std::string shown = Utf8(path);
  if (!ReadImage(path, &image)) return "Cannot read " + shown + ".";
  if (image.size() > kMaxImage) return shown + " is not a Windows DLL (larger than 64 MB).";
  return vendor_dll::CheckImage(image, vendor_dll::OwnMachine(), shown);
}

}  // namespace win32_text
