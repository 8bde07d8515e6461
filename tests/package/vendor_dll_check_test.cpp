// The installers' check of the vendor library, on PE images built here:
// what it accepts, each reason it gives, and that a damaged image of any
// length is refused, never read past its end.
#include "vendor_dll_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vendor_dll::Machine;

const std::vector<std::string> kAllExports = {"SetProductID", "SetVenderID", "UsbDeviceIoControl", "UsbOpenBulk",
                                              "UsbOpenCont"};

void Put(std::string* image, std::size_t at, std::uint32_t value, int bytes) {
  if (image->size() < at + bytes) image->resize(at + bytes, '\0');
  for (int i = 0; i < bytes; ++i) (*image)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A minimal image: DOS stub, PE header, optional header with the export
// directory, one section at RVA 0x1000 (file offset 0x200) holding the
// export directory, its name table and the names.
std::string Image(std::uint16_t machine, bool dll, const std::vector<std::string>& exports, bool pe32Plus) {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  const std::uint32_t pe = 0x80;
  Put(&image, 0x3C, pe, 4);
  Put(&image, pe, 0x00004550, 4);
  Put(&image, pe + 4, machine, 2);
  Put(&image, pe + 6, 1, 2);  // one section
  const std::uint32_t optionalSize = pe32Plus ? 240 : 224;
  Put(&image, pe + 20, optionalSize, 2);
  Put(&image, pe + 22, dll ? 0x2102 : 0x0102, 2);
  const std::uint32_t optional = pe + 24;
  Put(&image, optional, pe32Plus ? 0x20B : 0x10B, 2);
  const std::uint32_t directories = optional + (pe32Plus ? 112 : 96);
  Put(&image, directories - 4, 16, 4);
  Put(&image, directories, 0x1000, 4);  // export directory RVA
  Put(&image, directories + 4, 0x100, 4);
  const std::uint32_t section = optional + optionalSize;
  Put(&image, section + 8, 0x1000, 4);   // virtual size
  Put(&image, section + 12, 0x1000, 4);  // virtual address
  Put(&image, section + 16, 0x400, 4);   // raw size
  Put(&image, section + 20, 0x200, 4);   // raw offset

  std::string data(0x400, '\0');
  auto rva = [](std::size_t offset) { return static_cast<std::uint32_t>(0x1000 + offset); };
  Put(&data, 24, static_cast<std::uint32_t>(exports.size()), 4);
  Put(&data, 32, rva(40), 4);  // names table right after the directory
  std::size_t nameAt = 40 + 4 * exports.size();
  for (std::size_t i = 0; i < exports.size(); ++i) {
    Put(&data, 40 + 4 * i, rva(nameAt), 4);
    data.replace(nameAt, exports[i].size() + 1, exports[i] + '\0');
    nameAt += exports[i].size() + 1;
  }
  return image + data;
}

struct Case {
  const char* what;
  std::string image;
  Machine expected;
  const char* reason;  // "" when accepted
};

TEST(VendorDllCheck, AcceptsTheLibraryAndGivesEachReason) {
  const std::vector<std::string> noIoctl = {"SetProductID", "SetVenderID", "UsbOpenBulk", "UsbOpenCont"};
  // A decorated C++ name runs past 255 bytes.
  std::vector<std::string> longName = kAllExports;
  longName.insert(longName.begin(), "_Z" + std::string(300, 'x'));
  const Case cases[] = {
      {"32-bit library", Image(0x14C, true, kAllExports, false), Machine::I386, ""},
      {"64-bit library", Image(0x8664, true, kAllExports, true), Machine::Amd64, ""},
      {"an export name of 302 bytes", Image(0x14C, true, longName, false), Machine::I386, ""},
      {"64-bit for a 32-bit installer", Image(0x8664, true, kAllExports, true), Machine::I386,
       "x.dll is a 64-bit DLL; this installer needs the 32-bit HostPortLib.dll."},
      {"32-bit for a 64-bit installer", Image(0x14C, true, kAllExports, false), Machine::Amd64,
       "x.dll is a 32-bit DLL; this installer needs the 64-bit HostPortLib.dll."},
      {"ARM64", Image(0xAA64, true, kAllExports, true), Machine::Amd64,
       "x.dll is another processor's DLL; this installer needs the 64-bit HostPortLib.dll."},
      {"a program", Image(0x14C, false, kAllExports, false), Machine::I386, "x.dll is not a Windows DLL."},
      {"no UsbDeviceIoControl", Image(0x14C, true, noIoctl, false), Machine::I386,
       "x.dll is not the printer's USB interface library: it does not export UsbDeviceIoControl."},
      {"no exports", Image(0x8664, true, {}, true), Machine::Amd64,
       "x.dll is not the printer's USB interface library: it does not export SetVenderID, SetProductID, "
       "UsbOpenCont, UsbOpenBulk, UsbDeviceIoControl."},
      {"a text", "HostPortLib", Machine::I386, "x.dll is not a Windows DLL."},
      {"empty", "", Machine::I386, "x.dll is not a Windows DLL."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reason, vendor_dll::CheckImage(c.image, c.expected, "x.dll")) << c.what;
  }
}

// Every prefix of a good image, and the image with its header offsets and
// table counts pointing far outside it, are refused.
TEST(VendorDllCheck, RefusesEveryDamagedImage) {
  const std::string good = Image(0x14C, true, kAllExports, false);
  ASSERT_EQ("", vendor_dll::CheckImage(good, Machine::I386, "x"));
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_NE("", vendor_dll::CheckImage(good.substr(0, length), Machine::I386, "x")) << length;
  }
  struct Damage {
    std::size_t at;
    std::uint32_t value;
    int bytes;
  };
  const std::size_t data = 0x200;
  const Damage damages[] = {
      {0x3C, 0xFFFFFFF0, 4},        // the PE header's offset
      {0x80 + 6, 0xFFFF, 2},        // section count
      {0x80 + 20, 0xFFFF, 2},       // optional header size
      {0x80 + 24 + 96, 0xFFFFFFF0, 4},  // export directory address
      {data + 24, 0xFFFFFFFF, 4},   // number of names
      {data + 32, 0xFFFFFFF0, 4},   // name table address
      {data + 40, 0x7FFFFFFF, 4},   // the first name's address
  };
  for (const Damage& d : damages) {
    std::string image = good;
    Put(&image, d.at, d.value, d.bytes);
    EXPECT_NE("", vendor_dll::CheckImage(image, Machine::I386, "x")) << "damage at " << d.at;
  }
}

TEST(VendorDllCheck, ReportsAFileItCannotRead) {
  EXPECT_EQ("Cannot read /nonexistent/HostPortLib.dll.",
            vendor_dll::CheckFile("/nonexistent/HostPortLib.dll", Machine::I386));
}

}  // namespace
