// Checks a file offered as the printer vendor's HostPortLib.dll before an
// installer copies it: a PE DLL for the installer's machine type that
// exports the five functions the tool binds. The file is read, never
// loaded.
#pragma once

#include <cstdint>
#include <string>

namespace vendor_dll {

enum class Machine : std::uint16_t { I386 = 0x014C, Amd64 = 0x8664 };

// The machine type this program was built for.
Machine OwnMachine();

// Empty when the image is acceptable, else the reason, one line, which
// names the file as `shownName`.
std::string CheckImage(const std::string& image, Machine expected, const std::string& shownName);

// Reads the file (at most a bound that no real library reaches) and checks
// it as above.
std::string CheckFile(const std::string& path, Machine expected);

}  // namespace vendor_dll
