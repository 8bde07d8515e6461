// The line format of a trace, written by the simulated libraries and by the
// command line's --trace, and read back by the replay:
//   "  1234.500  write GD0 10/10  1B 47 44 30 05 15 1A 1E 2A 65"
// milliseconds since the start, the event's text, then its bytes in hex
// (when any), two spaces apart. Lines that begin with '#' are comments.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace trace {

std::string FormatTraceLine(double ms, const std::string& text, const std::vector<BYTE>& bytes);

struct TraceLine {
    double ms;
    std::string text;
    std::vector<BYTE> bytes;
};

// nullopt for a comment, an empty line or a line not in the format (the
// milliseconds as FormatTraceLine writes them: no sign, exponent or NaN).
std::optional<TraceLine> ParseTraceLine(const std::string& line);

// A count as a trace writes it: decimal digits only, within 32 bits;
// nullopt for anything signed, spaced, wrapped past 32 bits or empty.
std::optional<DWORD> ParseCount(const std::string& text);

// "1B 45 57 55"
std::string HexBytes(const std::vector<BYTE>& bytes);

// The texts of the library calls, without their result:
// "SetVenderID(0x1209)", "SetProductID(0x0001, 1)" ("null" for no array,
// "none" for a count of 0, "too many" past 256), "UsbOpenCont(0, 0)",
// "UsbOpenBulk(PIPE00, 0)" ("null" for no name).
std::string SetVenderIDCall(WORD vendorId);
std::string SetProductIDCall(const WORD* productIds, DWORD count);
std::string UsbOpenContCall(DWORD index, DWORD reserved);
std::string UsbOpenBulkCall(const char* pipeName, DWORD index);
// A result appended as the trace shows it: " -> ok" or " -> fail".
std::string OpenResult(bool ok);

}  // namespace trace
