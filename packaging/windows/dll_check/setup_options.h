// The command line of the NSIS setup program, read as Windows passes it:
// arguments split by the rules of the C runtime (blanks separate; double
// quotes group, anywhere in an argument; backslashes escape only a quote),
// option names exact and upper-case, each option at most once.
//
//   /S  /NCRC                     the setup program's own switches
//   /HOSTPORTDLL=<file>           the vendor's library to copy
//   /PRINTER_VENDOR_ID=<id>       the printer's USB IDs, 4 hex digits with
//   /PRINTER_PRODUCT_ID=<id>      an optional 0x, both or neither
//   /D=<folder>                   the install folder: last, the rest of the
//                                 line (blanks included), optionally in
//                                 double quotes; an absolute path
//
// "/HOSTPORTDLL=C:\a b\x.dll" (quoted whole) and /HOSTPORTDLL="C:\a b\x.dll"
// are the same argument; so are "/D=C:\a b", /D="C:\a b" and /D=C:\a b.
#pragma once

#include <string>

namespace setup_options {

// The exit status of the setup program for each refusal.
enum Status : int {
  kOk = 0,
  kUnknownOption = 10,  // not an option of this program, or given twice
  kBadValue = 11,       // an option's value cannot be read
};

struct Options {
  std::string hostPortDll;       // as given
  std::string vendorId;          // 4 lower-case hex digits, or empty
  std::string productId;
  std::string installDir;        // empty without /D=
};

// Reads the whole command line (the program's own name first). On a
// refusal returns its status and sets `error` to one line.
Status Parse(const std::string& commandLine, Options* options, std::string* error);

// "1234", "0x12aB" -> "1234", "12ab"; empty for anything else.
std::string UsbId(const std::string& text);

}  // namespace setup_options
