/*
 * Turns a failed or finished binding of the interface library into one line of text. For a library
 * that did not load, the headers of the candidate files are compared with the header of the
 * running program, and the loader's message is used unless they all prove to be for another
 * architecture. For a loaded one, the null function pointers of the binding name the missing
 * exports. The Windows half reads PE headers and the other half ELF headers, behind the same
 * function names, so the code below them is shared.
 */
#include "link/binding_failure.h"

#include "link/library_search.h"

#include <cstdio>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

// What the header of a library file (or of this program, in memory) says it
// was built for.
struct Architecture {
    int bits;          // 32 or 64
    unsigned machine;  // the header's machine number
};

// Both fields must agree: an x32 file and an ordinary 64-bit one share the machine number
// EM_X86_64 and differ only in their bits.
bool operator==(const Architecture& a, const Architecture& b) { return a.bits == b.bits && a.machine == b.machine; }

#ifdef _WIN32
// The paths of LibraryCandidates are UTF-8: opened by their wide names.
std::vector<unsigned char> FileStart(const std::string& path, std::size_t offset, std::size_t count) {
    // With length -1 the size includes the closing NUL, which the second call writes into `wide`
    // as well; 0 means the conversion failed.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], size);
    FILE* file = ::_wfopen(wide.c_str(), L"rb");
    if (file == nullptr) return {};
    std::vector<unsigned char> bytes(count);
    // A short read is a failure, so the result holds exactly `count` bytes or none. Callers check
    // the size before they index into it.
    const bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, count, file) == count;
    std::fclose(file);
    return ok ? bytes : std::vector<unsigned char>{};
}
#else
std::vector<unsigned char> FileStart(const std::string& path, std::size_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(count);
    // Gives `count` bytes or an empty vector, as the Windows version does; a file that cannot be
    // opened fails here at the seek.
    if (!in.seekg(static_cast<std::streamoff>(offset)) ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count))) {
        return {};
    }
    return bytes;
}
#endif

#ifdef _WIN32
// The PE header: "MZ", the offset of "PE\0\0" at 0x3C, then the machine.
bool ArchitectureOf(const unsigned char* dos, const unsigned char* pe, Architecture* out) {
    // Reads up to dos[1] and pe[5], so the caller must have that many bytes at hand. `*out` is
    // left alone when a signature does not match.
    if (dos[0] != 'M' || dos[1] != 'Z' || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
        return false;
    }
    // Stored low byte first: 64 86 gives 0x8664, which is x64.
    out->machine = pe[4] | (pe[5] << 8);
    // Machines other than x64 and ARM64 are reported as 32-bit.
    out->bits = out->machine == 0x8664 || out->machine == 0xAA64 ? 64 : 32;
    return true;
}

bool FileArchitecture(const std::string& path, Architecture* out) {
    const std::vector<unsigned char> dos = FileStart(path, 0, 0x40);
    if (dos.size() != 0x40) return false;
    // Four bytes, low byte first: F0 00 00 00 gives offset 240. The top byte is widened before its
    // shift because it could reach the sign bit of an int.
    const std::size_t at = dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) | (static_cast<std::size_t>(dos[0x3F]) << 24);
    const std::vector<unsigned char> pe = FileStart(path, at, 6);
    return pe.size() == 6 && ArchitectureOf(dos.data(), pe.data(), out);
}

bool OwnArchitecture(Architecture* out) {
    // The module handle of the executable is the address it is mapped at, so its headers can be
    // read from memory without opening the file.
    const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleA(nullptr));
    if (image == nullptr) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    return ArchitectureOf(image, image + dos->e_lfanew, out);
}

const char* MachineName(unsigned machine) {
    switch (machine) {
    case 0x014C: return "x86";
    case 0x8664: return "x64";
    case 0xAA64: return "ARM64";
    case 0x01C4: return "ARM";
    default: return nullptr;
    }
}

const char kLibraryKind[] = "DLL";
#else
// The ELF identification and e_machine, in the file's byte order.
bool ArchitectureOf(const unsigned char* header, Architecture* out) {
    // The class and the byte order are checked here because the two lines that fill `*out` treat
    // whatever is not 64-bit as 32-bit and whatever is not little-endian as big-endian.
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
        (header[4] != ELFCLASS32 && header[4] != ELFCLASS64) || (header[5] != ELFDATA2LSB && header[5] != ELFDATA2MSB)) {
        return false;
    }
    out->bits = header[4] == ELFCLASS64 ? 64 : 32;
    // e_machine stands at bytes 18 and 19 in both classes, so 20 bytes of header are enough.
    // Little-endian 3E 00 gives 62 (x86-64); big-endian 00 16 gives 22 (S/390).
    out->machine = header[5] == ELFDATA2LSB ? header[18] | (header[19] << 8) : (header[18] << 8) | header[19];
    return true;
}

bool FileArchitecture(const std::string& path, Architecture* out) {
    const std::vector<unsigned char> header = FileStart(path, 0, 20);
    return header.size() == 20 && ArchitectureOf(header.data(), out);
}

// The header of the object this code is linked into, as mapped.
bool OwnArchitecture(Architecture* out) {
    // dladdr finds the object that contains this very function, and dli_fbase is where its ELF
    // header is mapped.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&OwnArchitecture), &info) == 0 || info.dli_fbase == nullptr) {
        return false;
    }
    return ArchitectureOf(static_cast<const unsigned char*>(info.dli_fbase), out);
}

const char* MachineName(unsigned machine) {
    switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_RISCV: return "RISC-V";
    case EM_PPC64: return "PowerPC64";
    case EM_S390: return "S/390";
    default: return nullptr;
    }
}

const char kLibraryKind[] = "library";
#endif

// "32-bit DLL for x86", "64-bit for x86-64".
std::string Describe(const Architecture& a, const char* kind) {
    const char* name = MachineName(a.machine);
    char machine[24];
    // Used when MachineName does not know the number: 0x1234 reads "machine 0x1234". The header
    // field has 16 bits, so the text and its NUL take 15 bytes.
    std::snprintf(machine, sizeof machine, "machine 0x%04X", a.machine);
    // An empty `kind` drops its own blank too, so that "64-bit for x86-64" has no double space.
    return std::to_string(a.bits) + "-bit " + kind + (*kind != '\0' ? " " : "") + "for " +
           (name != nullptr ? name : machine);
}

// Why the file did not load. The loader passes over files built for another
// architecture: when every candidate is one, the first is named; a file that
// is not, the loader tried and failed on, and its message says why.
std::string LoadFailure(LPCSTR fileName) {
    // The answer on each path below that cannot show that the architecture is to blame.
    const std::string loader = LastLoaderMessage();
    Architecture own{};
    if (!OwnArchitecture(&own)) {
        return loader;
    }
    std::string foreign;
    for (const std::string& path : LibraryCandidates(fileName)) {
        Architecture file{};
        // One candidate of the right architecture is enough to fall back on the loader's message.
        // So is one whose header cannot be read or recognised, such as a text file of that name.
        if (!FileArchitecture(path, &file) || file == own) {
            return loader;
        }
        if (foreign.empty()) {
            foreign = path + " is a " + Describe(file, kLibraryKind) + ", and this program is " + Describe(own, "");
        }
    }
    // Still empty when there was no candidate at all; then the loader's message tells what was not
    // found.
    return foreign.empty() ? loader : foreign;
}

// The file the library was loaded from.
std::string LoadedPath(HMODULE module, LPCSTR fileName) {
#ifdef _WIN32
    // Long enough for the longest path Windows allows. A returned length equal to the array's size
    // means the path was cut, and the name as given is used instead.
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) return fileName;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), &text[0], size, nullptr, nullptr);
    return text;
#else
    // The loader's own record of the object holds the path it was found under. The name is empty
    // for the main program, hence the fallback to `fileName`.
    link_map* map = nullptr;
    return ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
                   map->l_name[0] != '\0'
               ? map->l_name
               : fileName;
#endif
}

}  // namespace

std::string BindingFailure(const CUsbLibBinding& binding, LPCSTR fileName) {
    // This must come first: without a module there are no exports to look at, and LoadedPath needs
    // a handle.
    if (binding.m_hLib == nullptr) {
        return std::string("cannot load the interface library ") + fileName + ": " + LoadFailure(fileName);
    }
    // In the order in which start-up binds them, which is also the order of the names in the
    // message.
    const std::pair<bool, const char*> exports[] = {
        {binding.m_pfnSetVenderID != nullptr, HOSTPORT_EXPORT_SETVENDERID},
        {binding.m_pfnSetProductID != nullptr, HOSTPORT_EXPORT_SETPRODUCTID},
        {binding.m_pfnUsbOpenCont != nullptr, HOSTPORT_EXPORT_USBOPENCONT},
        {binding.m_pfnUsbOpenBulk != nullptr, HOSTPORT_EXPORT_USBOPENBULK},
        {binding.m_pfnUsbDeviceIoControl != nullptr, HOSTPORT_EXPORT_USBDEVICEIOCONTROL},
    };
    std::vector<const char*> missing;
    for (const auto& e : exports) {
        if (!e.first) missing.push_back(e.second);
    }
    // Reached when the binding is complete after all, so the sentence does not claim a missing
    // export.
    if (missing.empty()) {
        return "the interface library " + LoadedPath(binding.m_hLib, fileName) + " is bound";
    }
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Nothing before the first name, " and " before the last, a comma otherwise: three names
        // read "A, B and C", two read "A and B".
        names += std::string(i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    return "the interface library " + LoadedPath(binding.m_hLib, fileName) +
           (missing.size() == 1 ? " lacks the export " : " lacks the exports ") + names;
}

// The architecture comes from the file on disk at the loaded path. If that cannot be read, for
// instance because only the bare name is known, the path stands without the brackets.
std::string DescribeLoadedLibrary(const CUsbLibBinding& binding, LPCSTR fileName) {
    if (binding.m_hLib == nullptr) {
        return std::string(fileName) + " (not loaded)";
    }
    const std::string path = LoadedPath(binding.m_hLib, fileName);
    Architecture file{};
    return path + (FileArchitecture(path, &file) ? " (" + Describe(file, kLibraryKind) + ")" : "");
}
