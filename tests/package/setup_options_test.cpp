// The setup program's command line, as Windows hands it over: how quoting
// groups an argument, the /D= rule, and each refusal with its status.
#include "setup_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using setup_options::Options;
using setup_options::Parse;

// Cases are named by their place in the table: the default name would
// print the bytes of the structure, pointers included, anew in each build.
template <typename Param>
std::string CaseNumber(const testing::TestParamInfo<Param>& info) {
  return "line" + std::to_string(info.index);
}

struct Accepted {
  const char* line;
  const char* dll;
  const char* vendor;
  const char* product;
  const char* folder;
};

class SetupOptionsAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(SetupOptionsAccepted, GivesTheValues) {
  Options options;
  std::string error;
  ASSERT_EQ(setup_options::kOk, Parse(GetParam().line, &options, &error)) << error;
  EXPECT_EQ(GetParam().dll, options.hostPortDll);
  EXPECT_EQ(GetParam().vendor, options.vendorId);
  EXPECT_EQ(GetParam().product, options.productId);
  EXPECT_EQ(GetParam().folder, options.installDir);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SetupOptionsAccepted,
    testing::Values(
        Accepted{"setup.exe", "", "", "", ""},
        Accepted{"\"C:\\dl\\my setup.exe\" /S", "", "", "", ""},
        // Quoted whole (as PowerShell passes it), the value quoted, unquoted.
        Accepted{"setup.exe /S \"/HOSTPORTDLL=C:\\a b\\x.dll\"", "C:\\a b\\x.dll", "", "", ""},
        Accepted{"setup.exe /HOSTPORTDLL=\"C:\\a b\\x.dll\" /S", "C:\\a b\\x.dll", "", "", ""},
        Accepted{"setup.exe\t/HOSTPORTDLL=\\\\srv\\share\\x.dll", "\\\\srv\\share\\x.dll", "", "", ""},
        // Backslashes before a closing quote.
        Accepted{"setup.exe \"/HOSTPORTDLL=C:\\dir\\\\\"", "C:\\dir\\", "", "", ""},
        Accepted{"setup.exe /PRINTER_VENDOR_ID=0x1A2B /PRINTER_PRODUCT_ID=12ab", "", "1a2b", "12ab", ""},
        // /D=: the rest of the line, quoted or not, or the last argument quoted whole.
        Accepted{"setup.exe /S /D=C:\\Tools\\V4 Plain  ", "", "", "", "C:\\Tools\\V4 Plain"},
        Accepted{"setup.exe /S /D=\"C:\\Tools\\V4 Quoted\"", "", "", "", "C:\\Tools\\V4 Quoted"},
        Accepted{"setup.exe \"/D=C:\\Tools\\V4 Whole\"", "", "", "", "C:\\Tools\\V4 Whole"},
        Accepted{"setup.exe /D=\\\\srv\\share\\tool", "", "", "", "\\\\srv\\share\\tool"}),
    CaseNumber<Accepted>);

struct Refused {
  const char* line;
  setup_options::Status status;
  const char* says;
};

class SetupOptionsRefused : public testing::TestWithParam<Refused> {};

TEST_P(SetupOptionsRefused, SaysWhy) {
  Options options;
  std::string error;
  EXPECT_EQ(GetParam().status, Parse(GetParam().line, &options, &error));
  EXPECT_NE(std::string::npos, error.find(GetParam().says)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SetupOptionsRefused,
    testing::Values(
        Refused{"setup.exe /S /HOSTPORTDL=C:\\x.dll", setup_options::kUnknownOption, "/HOSTPORTDL=C:\\x.dll"},
        Refused{"setup.exe /s", setup_options::kUnknownOption, "unknown option /s"},
        Refused{"setup.exe C:\\x.dll", setup_options::kUnknownOption, "unknown option C:\\x.dll"},
        Refused{"setup.exe /S /S", setup_options::kUnknownOption, "/S given twice"},
        Refused{"setup.exe /HOSTPORTDLL=a.dll /HOSTPORTDLL=b.dll", setup_options::kUnknownOption, "given twice"},
        Refused{"setup.exe /HOSTPORTDLL=", setup_options::kBadValue, "/HOSTPORTDLL="},
        Refused{"setup.exe /HOSTPORTDLL=\"\"", setup_options::kBadValue, "/HOSTPORTDLL="},
        Refused{"setup.exe /PRINTER_VENDOR_ID=123", setup_options::kBadValue, "/PRINTER_VENDOR_ID=123"},
        Refused{"setup.exe /PRINTER_PRODUCT_ID=0x12345", setup_options::kBadValue, "4 hex digits"},
        Refused{"setup.exe /PRINTER_PRODUCT_ID=12g4", setup_options::kBadValue, "4 hex digits"},
        // The tool refuses one ID without the other.
        Refused{"setup.exe /S /PRINTER_VENDOR_ID=1a2b", setup_options::kBadValue, "give both, or neither"},
        Refused{"setup.exe /PRINTER_PRODUCT_ID=12ab /S", setup_options::kBadValue, "give both, or neither"},
        // A /D= that is not last would make a folder of the rest of the line.
        Refused{"setup.exe /D=C:\\Tools /S", setup_options::kBadValue, "/D="},
        Refused{"setup.exe \"/D=C:\\Tools\" /S", setup_options::kBadValue, "must be the last"},
        Refused{"setup.exe /D=Tools", setup_options::kBadValue, "full path"},
        Refused{"setup.exe /D=", setup_options::kBadValue, "/D="},
        Refused{"setup.exe /D=C:\\a\"b", setup_options::kBadValue, "/D="}),
    CaseNumber<Refused>);

}  // namespace
