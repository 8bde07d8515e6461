// The NSIS installer's helper.
//   rx8140kt-dll-check <file>
//       checks the library the installer is asked to copy: exit status 0
//       when the file will do; otherwise 1 and the reason on standard
//       output, which the installer shows.
//   rx8140kt-dll-check --setup-options <output file>
//       reads the setup program's command line (handed over in the
//       environment variable RX8140KT_SETUP_COMMAND_LINE, as Windows gave
//       it) and writes the options into the file in UTF-16LE, one a line:
//       the library's full path, the vendor ID, the product ID, the
//       folder of /D= (each empty when not given). A refusal: its status
//       (setup_options.h) and one line on standard output.
#include <windows.h>

#include <cstdio>
#include <string>

#include "setup_options.h"
#include "vendor_dll_check.h"

namespace {

std::string Utf8(const std::wstring& text) {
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
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// The file's bytes, read by its wide name; false when it cannot be read.
bool ReadFile(const std::wstring& path, std::string* image) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t count;
  image->clear();
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    image->append(buffer, count);
    if (image->size() > (64u << 20)) break;  // far past any real library: refused below
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

int CheckLibrary(const std::wstring& path) {
  std::string image;
  const std::string shown = Utf8(path);
  std::string reason;
  if (!ReadFile(path, &image)) {
    reason = "Cannot read " + shown + ".";
  } else if (image.size() > (64u << 20)) {
    reason = shown + " is not a Windows DLL (larger than 64 MB).";
  } else {
    reason = vendor_dll::CheckImage(image, vendor_dll::OwnMachine(), shown);
  }
  if (reason.empty()) return 0;
  std::fputs(reason.c_str(), stdout);
  return 1;
}

int SetupOptions(const std::wstring& output) {
  const DWORD size = GetEnvironmentVariableW(L"RX8140KT_SETUP_COMMAND_LINE", nullptr, 0);
  std::wstring line(size, L'\0');
  if (size == 0 || GetEnvironmentVariableW(L"RX8140KT_SETUP_COMMAND_LINE", &line[0], size) != size - 1) {
    std::fputs("the setup program's command line was not handed over", stdout);
    return setup_options::kBadValue;
  }
  line.resize(size - 1);
  setup_options::Options options;
  std::string error;
  const setup_options::Status status = setup_options::Parse(Utf8(line), &options, &error);
  if (status != setup_options::kOk) {
    std::fputs(error.c_str(), stdout);
    return status;
  }
  const std::wstring dll = options.hostPortDll.empty() ? std::wstring() : FullPath(Wide(options.hostPortDll));
  std::wstring text = dll + L"\r\n" + Wide(options.vendorId) + L"\r\n" + Wide(options.productId) + L"\r\n" +
                      Wide(options.installDir) + L"\r\n";
  FILE* file = _wfopen(output.c_str(), L"wb");
  const std::size_t bytes = text.size() * sizeof(wchar_t);
  if (file == nullptr || std::fwrite(text.data(), 1, bytes, file) != bytes || std::fclose(file) != 0) {
    std::fputs("cannot write the options", stdout);
    return setup_options::kBadValue;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int status = 2;
  if (argv != nullptr && argc == 2) {
    status = CheckLibrary(argv[1]);
  } else if (argv != nullptr && argc == 3 && std::wstring(argv[1]) == L"--setup-options") {
    status = SetupOptions(argv[2]);
  } else {
    std::fputs("usage: rx8140kt-dll-check <HostPortLib.dll> | --setup-options <output file>\n", stderr);
  }
  if (argv != nullptr) LocalFree(argv);
  return status;
}
