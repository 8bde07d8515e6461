/*
 * Makes text fit for a one-line message: control characters and backslashes become escapes, while
 * other bytes, UTF-8 letters included, pass through. Both public functions share one routine and
 * differ in whether single quotes are put round the result and escaped inside it.
 */
#include "sim/quoted_text.h"

#include <cstdio>

namespace sim {

namespace {

std::string HexEscape(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
    return text;
}

std::string Escape(const std::string& text, std::size_t limit, bool quoted) {
    // The limit counts input bytes, not escaped output. With bytes 61 C3 A9 and limit 2, the first
    // byte left out is a continuation, so the cut moves back to 1.
    std::size_t shown = text.size() <= limit ? text.size() : limit;
    // Not in the middle of a UTF-8 sequence.
    while (shown < text.size() && shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    std::string out;
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C2 80 to C2 9F encode the control characters U+0080 to U+009F, so both bytes are
        // escaped.
        const bool c1 = c == 0xC2 && i + 1 < shown && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            out += HexEscape(c) + HexEscape(static_cast<unsigned char>(text[++i]));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += HexEscape(c);
        } else if (c == '\\' || (quoted && c == '\'')) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    if (quoted) out = "'" + out + "'";
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string Escaped(const std::string& text, std::size_t limit) { return Escape(text, limit, false); }

std::string Quoted(const std::string& text, std::size_t limit) { return Escape(text, limit, true); }

}  // namespace sim
