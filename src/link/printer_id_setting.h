// The text form of the printer's USB IDs as the setting holds them,
// "VVVV:PPPP" in hex, and where the setting lives. Header-only and
// standard C++ alone, so that the interface library on libusb reads the
// same setting as the programs.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace printer_ids {

// Overrides every other source, for a one-off and for tests.
constexpr const char kEnvironmentVariable[] = "RX8140KT_PRINTER_IDS";
// Linux: one line "VVVV:PPPP"; lines beginning with '#' and blank lines
// are passed over.
constexpr const char kSettingFile[] = "/etc/rx8140kt/printer-ids";

// Four hex digits, a colon and four hex digits, nothing else.
inline bool Parse(const std::string& text, std::uint16_t* vendor, std::uint16_t* product) {
    if (text.size() != 9 || text[4] != ':') {
        return false;
    }
    unsigned values[2] = {0, 0};
    for (std::size_t i = 0; i < 9; ++i) {
        if (i == 4) continue;
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        values[i < 4 ? 0 : 1] = values[i < 4 ? 0 : 1] * 16 + digit;
    }
    *vendor = static_cast<std::uint16_t>(values[0]);
    *product = static_cast<std::uint16_t>(values[1]);
    return true;
}

enum class FileResult { Absent, Read, Malformed };

// The one value line of the setting file at `path`, the blanks around it
// trimmed, in `*value`. Absent when there is no such file; Malformed, with
// `*value` saying why, when it cannot be read, is longer than 4 KiB, or
// holds no value line or more than one (a value line is checked by Parse).
inline FileResult ReadFile(const char* path, std::string* value) {
    errno = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return FileResult::Absent;
        *value = std::string("cannot be read: ") + std::strerror(errno);
        return FileResult::Malformed;
    }
    std::string text;
    char buffer[512];
    std::size_t got = 0;
    while (text.size() <= 4096 && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *value = "cannot be read";
        return FileResult::Malformed;
    }
    if (text.size() > 4096) {
        *value = "is longer than 4 KiB";
        return FileResult::Malformed;
    }
    std::string found;
    int values = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::size_t last = line.find_last_not_of(" \t\r");
        found = line.substr(first, last - first + 1);
        ++values;
    }
    if (values != 1) {
        *value = values == 0 ? "holds no value" : "holds more than one value";
        return FileResult::Malformed;
    }
    *value = found;
    return FileResult::Read;
}

}  // namespace printer_ids
