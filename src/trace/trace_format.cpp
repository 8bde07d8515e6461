/*
 * Writes the lines of a trace and parses them back. FormatTraceLine joins stamp, text and hex
 * bytes with two spaces, and ParseTraceLine splits at those same pairs, handing the stamp to
 * ParseStamp and the bytes to ParseHex. This works only while a text is not empty and holds no two
 * spaces in a row, so the functions that build call texts put single spaces between their parts.
 * The parsers report bad input as nullopt and do not throw for it.
 */
#include "trace/trace_format.h"

#include <cstdio>
#include <cstdlib>

namespace trace {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "1B 45 57 55" into bytes; nullopt unless the whole text is such pairs.
std::optional<std::vector<BYTE>> ParseHex(const std::string& text) {
    std::vector<BYTE> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        // The bound is tested first, so text[i + 1] is read only when it exists; "1B 4" fails here
        // on its lone last digit.
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
            return std::nullopt;
        }
        // "1B" gives 1 * 16 + 11 = 27.
        bytes.push_back(static_cast<BYTE>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        i += 2;
        if (i < text.size()) {
            if (text[i] != ' ') return std::nullopt;
            ++i;
        }
    }
    return bytes;
}

// The milliseconds of a line as FormatTraceLine writes them: digits, and a
// fraction after a point; nothing signed, no exponent, no NaN, and no more
// than the 32-bit tick count reaches.
std::optional<double> ParseStamp(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    // `digits` accepts an empty part, so emptiness is tested separately: ".5" and "12." are both
    // refused, while "12" without a point passes.
    if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string::npos && fraction.empty()) ||
        fraction.size() > 6) {
        return std::nullopt;
    }
    const std::optional<DWORD> ms = ParseCount(whole);
    if (!ms) {
        return std::nullopt;
    }
    double part = 0.0;  // by hand: the locale's decimal point may not be '.'
    // From the last digit to the first, each step moves the sum one place right: "125" gives 0.5,
    // then 0.25, then 0.125.
    for (auto it = fraction.rbegin(); it != fraction.rend(); ++it) part = (part + (*it - '0')) / 10.0;
    return static_cast<double>(*ms) + part;
}

}  // namespace

std::optional<DWORD> ParseCount(const std::string& text) {
    // At most 10 digits keep std::stoull from throwing, as 9999999999 fits 64 bits. The next check
    // then takes 4294967295 and refuses 4294967296. Leading zeros count towards the 10.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

std::string HexBytes(const std::vector<BYTE>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (BYTE b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

namespace {

std::string Hex16(WORD value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string SetVenderIDCall(WORD vendorId) { return "SetVenderID(" + Hex16(vendorId) + ")"; }

std::string SetProductIDCall(const WORD* productIds, DWORD count) {
    constexpr DWORD kMaxShown = 256;
    std::string ids;
    // The count is tested before the pointer, and the array is read only in the last branch, so an
    // oversized count never leads to a read. A null array with a count of 0 shows as "null", not
    // "none".
    if (count > kMaxShown) {
        ids = "too many";
    } else if (productIds == nullptr) {
        ids = "null";
    } else if (count == 0) {
        ids = "none";
    } else {
        for (DWORD i = 0; i < count; ++i) {
            // The ids 1 and 2 give "0x0001 0x0002"; a second space between them would be parsed as
            // the start of the bytes.
            ids += (i == 0 ? "" : " ") + Hex16(productIds[i]);
        }
    }
    return "SetProductID(" + ids + ", " + std::to_string(count) + ")";
}

std::string UsbOpenContCall(DWORD index, DWORD reserved) {
    return "UsbOpenCont(" + std::to_string(index) + ", " + std::to_string(reserved) + ")";
}

std::string UsbOpenBulkCall(const char* pipeName, DWORD index) {
    // A null name has to be replaced, since appending a null pointer to a std::string is
    // undefined.
    return std::string("UsbOpenBulk(") + (pipeName != nullptr ? pipeName : "null") + ", " + std::to_string(index) +
           ")";
}

std::string OpenResult(bool ok) { return ok ? " -> ok" : " -> fail"; }

std::string FormatTraceLine(double ms, const std::string& text, const std::vector<BYTE>& bytes) {
    char stamp[32];
    // Pads to 10 characters to line up the columns: 1234.5 becomes "  1234.500" and two spaces.
    std::snprintf(stamp, sizeof stamp, "%10.3f  ", ms);
    std::string line = stamp + text;
    if (!bytes.empty()) {
        line += "  " + HexBytes(bytes);
    }
    return line + "\n";
}

std::optional<TraceLine> ParseTraceLine(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line[at] == '#') {
        return std::nullopt;
    }
    // The search starts at the first digit because the padding may itself be two spaces. In "
    // 1234.500  write", `at` is 2 and `stampEnd` is 10, so the text starts at 12.
    const std::size_t stampEnd = line.find("  ", at);
    const std::optional<double> ms =
        stampEnd == std::string::npos ? std::nullopt : ParseStamp(line.substr(at, stampEnd - at));
    if (!ms) {
        return std::nullopt;
    }
    const std::string rest = line.substr(stampEnd + 2);
    TraceLine parsed{*ms, rest, {}};
    // The bytes follow the text after two spaces; a text never holds two.
    const std::size_t gap = rest.find("  ");
    if (gap != std::string::npos) {
        const auto bytes = ParseHex(rest.substr(gap + 2));
        // One malformed byte rejects the whole line rather than leaving a part of the bytes.
        if (!bytes) {
            return std::nullopt;
        }
        parsed.text = rest.substr(0, gap);
        parsed.bytes = *bytes;
    }
    // Four spaces after the stamp put the gap at 0, which leaves bytes without a text.
    if (parsed.text.empty()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace trace
