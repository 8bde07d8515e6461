/*
 * Decides whether a file is a DLL for a given machine type that exports the required functions,
 * working only on its bytes. CheckFile reads the file into a string, within a size limit, and
 * hands it to CheckImage, which follows the PE headers to the section table, uses that to turn
 * export addresses into file offsets, and collects the exported names. Reads of header and table
 * fields go through Reader, so a bad offset ends in a refusal instead of an access outside the
 * image. An empty result means acceptance.
 */
#include "vendor_dll_check.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <vector>

#include "link/hostport_api.h"

namespace vendor_dll {
namespace {

// Larger files are refused unread.
constexpr std::size_t kMaxFileSize = 64u << 20;
// More names than any real library exports.
constexpr std::uint32_t kMaxNames = 65536;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

const char* const kExports[] = {HOSTPORT_EXPORT_SETVENDERID, HOSTPORT_EXPORT_SETPRODUCTID,
                                HOSTPORT_EXPORT_USBOPENCONT, HOSTPORT_EXPORT_USBOPENBULK,
                                HOSTPORT_EXPORT_USBDEVICEIOCONTROL};

// Bounds-checked little-endian reads; a read past the end makes the image
// unreadable.
class Reader {
 public:
  // Keeps a reference, not a copy: the image must outlive the reader.
  explicit Reader(const std::string& image) : image_(image) {}

  bool U16(std::size_t at, std::uint32_t* value) const { return Bytes(at, 2, value); }
  bool U32(std::size_t at, std::uint32_t* value) const { return Bytes(at, 4, value); }

  // A NUL-terminated name, of any length within the image (decorated C++
  // names run to kilobytes).
  bool Name(std::size_t at, std::string* name) const {
    name->clear();
    for (std::size_t i = at; i < image_.size(); ++i) {
      if (image_[i] == '\0') return true;
      name->push_back(image_[i]);
    }
    return false;
  }

 private:
  bool Bytes(std::size_t at, std::size_t count, std::uint32_t* value) const {
    // The position is tested first so that the subtraction cannot wrap. In a 100-byte image, 4
    // bytes at 98 fail because only 2 remain.
    if (at > image_.size() || image_.size() - at < count) return false;
    *value = 0;
    // Goes from the last byte to the first, as the highest byte is stored last: 50 45 00 00
    // becomes 0x00004550, the PE signature.
    for (std::size_t i = count; i-- > 0;) {
      *value = (*value << 8) | static_cast<unsigned char>(image_[at + i]);
    }
    return true;
  }

  const std::string& image_;
};

struct Section {
  std::uint32_t address, size, fileOffset, fileSize;
};

const char* Bitness(std::uint32_t machine) {
  if (machine == static_cast<std::uint32_t>(Machine::I386)) return "a 32-bit";
  if (machine == static_cast<std::uint32_t>(Machine::Amd64)) return "a 64-bit";
  return "another processor's";
}

}  // namespace

Machine OwnMachine() { return sizeof(void*) == 4 ? Machine::I386 : Machine::Amd64; }

std::string CheckImage(const std::string& image, Machine expected, const std::string& shownName) {
  const std::string notDll = shownName + " is not a Windows DLL.";
  Reader r(image);
  std::uint32_t peAt = 0, signature = 0, machine = 0, sectionCount = 0, optionalSize = 0,
                characteristics = 0, magic = 0;
  // The order matters: the field at 0x3C gives the position of the PE header, and the later reads
  // are relative to it. The evaluation stops at the first failure, so no field is used before it
  // was read.
  if (image.compare(0, 2, "MZ") != 0 || !r.U32(0x3C, &peAt) || !r.U32(peAt, &signature) ||
      signature != 0x00004550 || !r.U16(peAt + 4, &machine) || !r.U16(peAt + 6, &sectionCount) ||
      !r.U16(peAt + 20, &optionalSize) || !r.U16(peAt + 22, &characteristics)) {
    return notDll;
  }
  if ((characteristics & kFileDll) == 0) return notDll;
  const char* wanted = expected == Machine::I386 ? "32-bit" : "64-bit";
  if (machine != static_cast<std::uint32_t>(expected)) {
    return shownName + " is " + Bitness(machine) + " DLL; this installer needs the " + wanted +
           " HostPortLib.dll.";
  }

  // The optional header follows the 4-byte signature and the 20-byte file header.
  const std::size_t optionalAt = std::size_t{peAt} + 24;
  if (!r.U16(optionalAt, &magic) || (magic != kMagicPe32 && magic != kMagicPe32Plus)) return notDll;
  // The 64-bit layout has wider address and size fields, which puts its data directories 16 bytes
  // further on. Their count is the 32-bit field just before them.
  const std::size_t directoriesAt = optionalAt + (magic == kMagicPe32 ? 96 : 112);
  std::uint32_t directoryCount = 0, exportRva = 0, exportSize = 0;
  if (!r.U32(directoriesAt - 4, &directoryCount)) return notDll;
  // A DLL without an export directory is still a DLL: with the address at 0 the name set stays
  // empty, and the answer lists the missing functions.
  if (directoryCount < 1 || directoriesAt + 8 > optionalAt + optionalSize ||
      !r.U32(directoriesAt, &exportRva) || !r.U32(directoriesAt + 4, &exportSize)) {
    exportRva = 0;
  }

  std::vector<Section> sections;
  // The section table starts where the optional header's declared size ends, with 40 bytes per
  // entry.
  const std::size_t sectionsAt = optionalAt + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    Section s{};
    const std::size_t at = sectionsAt + std::size_t{i} * 40;
    if (!r.U32(at + 8, &s.size) || !r.U32(at + 12, &s.address) || !r.U32(at + 16, &s.fileSize) ||
        !r.U32(at + 20, &s.fileOffset) || s.fileOffset > image.size() || image.size() - s.fileOffset < s.fileSize) {
      return notDll;  // a section past the end: a cut-off file
    }
    sections.push_back(s);
  }
  // The file offset of an address, or SIZE_MAX when no section holds it.
  auto offsetOf = [&sections](std::uint32_t rva) -> std::size_t {
    for (const Section& s : sections) {
      // Only bytes present in the file count, hence fileSize. With address 0x1000, fileSize 0x200
      // and fileOffset 0x400, address 0x1010 is at 0x410, while 0x1200 is not found.
      if (rva >= s.address && rva - s.address < s.fileSize) {
        return std::size_t{s.fileOffset} + (rva - s.address);
      }
    }
    return SIZE_MAX;
  };

  // A damaged export table makes the image unreadable.
  std::set<std::string> names;
  if (exportRva != 0) {
    const std::size_t exportAt = offsetOf(exportRva);
    std::uint32_t nameCount = 0, namesRva = 0;
    if (exportAt == SIZE_MAX || !r.U32(exportAt + 24, &nameCount) || !r.U32(exportAt + 32, &namesRva)) {
      return notDll;
    }
    // With no names the table's address means nothing, so it is not looked up and cannot count as
    // damage.
    const std::size_t namesAt = nameCount == 0 ? 0 : offsetOf(namesRva);
    if (namesAt == SIZE_MAX || nameCount > kMaxNames) return notDll;
    for (std::uint32_t i = 0; i < nameCount; ++i) {
      std::uint32_t nameRva = 0;
      std::string name;
      if (!r.U32(namesAt + std::size_t{i} * 4, &nameRva)) return notDll;
      const std::size_t nameAt = offsetOf(nameRva);
      if (nameAt == SIZE_MAX || !r.Name(nameAt, &name)) return notDll;
      names.insert(name);
    }
  }
  std::string missing;
  for (const char* name : kExports) {
    if (names.count(name) == 0) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  if (!missing.empty()) {
    return shownName + " is not the printer's USB interface library: it does not export " + missing + ".";
  }
  return {};
}

std::string CheckFile(const std::string& path, Machine expected) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "Cannot read " + path + ".";
  std::string image;
  char buffer[65536];
  // The last, partial block sets the stream's fail state but still has a count: 70000 bytes arrive
  // as 65536 and then 4464. The next read gives 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    image.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (image.size() > kMaxFileSize) return path + " is not a Windows DLL (larger than 64 MB).";
  }
  // End of file also leaves the stream failed; bad() picks out a real read error.
  if (in.bad()) return "Cannot read " + path + ".";
  return CheckImage(image, expected, path);
}

}  // namespace vendor_dll
