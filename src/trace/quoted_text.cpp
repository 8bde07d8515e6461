#include "trace/quoted_text.h"

#include <cstdio>

namespace trace {

namespace {

std::string HexEscape(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
    return text;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The escaped form of the character at `i`, which takes `length` bytes: a
// UTF-8 sequence stays whole.
std::string Piece(const std::string& text, std::size_t i, std::size_t* length, bool quoted) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    *length = 1;
    if (c >= 0xC0) {
        while (*length < 4 && i + *length < text.size() && IsContinuation(text[i + *length])) ++*length;
        const unsigned char next = *length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xC2 && next <= 0x9F && *length == 2) {  // a C1 control character
            return HexEscape(c) + HexEscape(next);
        }
        return text.substr(i, *length);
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
