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
#include "win32_text.h"

namespace {

using win32_text::FullPath;
using win32_text::Utf8;
using win32_text::Wide;

int CheckLibrary(const std::wstring& path) {
  const std::string reason = win32_text::CheckLibraryFile(path);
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
