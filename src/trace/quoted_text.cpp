#include "trace/quoted_text.h"

#include <cstdio>

namespace trace {

namespace {

std::string HexEscape(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
    return text;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at
// text[i] (no overlong form, surrogate or code point past U+10FFFF), or 0.
std::size_t SequenceLength(const std::string& text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

// The escaped form of the character at `i`, which takes `length` bytes: a
// well-formed UTF-8 sequence stays whole unless it is a C1 control; every
// other byte of 0x80 or above (a raw C1 byte such as 0x9B, a terminal's CSI,
// or a byte of another encoding) is escaped on its own.
std::string Piece(const std::string& text, std::size_t i, std::size_t* length, bool quoted) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    *length = 1;
    if (c >= 0x80) {
        const std::size_t sequence = SequenceLength(text, i);
        if (sequence == 0) {
            return HexEscape(c);
        }
        *length = sequence;
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if (c == 0xC2 && next <= 0x9F) {  // U+0080 to U+009F, the C1 controls
            return HexEscape(c) + HexEscape(next);
        }
        return text.substr(i, sequence);
    }
    switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default: break;
    }
    if (quoted && c == '\'') return "\\'";
    if (c < 0x20 || c == 0x7F) return HexEscape(c);
    return std::string(1, static_cast<char>(c));
}

// At most `limit` characters of escapes and text, then the cut's note.
std::string Escape(const std::string& text, std::size_t limit, bool quoted) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const std::string piece = Piece(text, i, &length, quoted);
        if (out.size() + piece.size() > limit) break;
        out += piece;
        i += length;
    }
    if (quoted) out = "'" + out + "'";
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string Escaped(const std::string& text, std::size_t limit) { return Escape(text, limit, false); }

std::string Quoted(const std::string& text, std::size_t limit) { return Escape(text, limit, true); }

}  // namespace trace
