// rx8140kt-dll-check <file>: the NSIS installer's check of the library it
// is asked to copy. Exit status 0 when the file will do; otherwise 1 and
// the reason on standard output, which the installer shows.
#include <cstdio>

#include "vendor_dll_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: rx8140kt-dll-check <HostPortLib.dll>\n", stderr);
    return 2;
  }
  const std::string reason = vendor_dll::CheckFile(argv[1], vendor_dll::OwnMachine());
  if (reason.empty()) return 0;
  std::fputs(reason.c_str(), stdout);
  return 1;
}
