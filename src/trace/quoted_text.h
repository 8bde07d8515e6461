// Text from outside (a trace line, an environment value, a file name) as a
// message may show it: control characters escaped, so that nothing in it
// moves the cursor or splits the message's one line, and cut at a length
// that a line on a terminal holds.
#pragma once

#include <cstddef>
#include <string>

namespace trace {

// The longest part of a text that a message shows.
constexpr std::size_t kShownTextLength = 100;

// `text` with each control character (C0, DEL, and C1 in UTF-8), each byte
// that is not part of well-formed UTF-8 (a raw C1 byte among them) and each
// backslash as an escape ("\n", "\x1B", "\x9B", "\\"), cut where the result would
// pass `limit` characters (never inside an escape or a UTF-8 sequence), and
// then followed by "... (N bytes)", N the length of the whole text.
std::string Escaped(const std::string& text, std::size_t limit = kShownTextLength);

// Escaped and in single quotes, a quote inside escaped as well: 'a\'b'.
std::string Quoted(const std::string& text, std::size_t limit = kShownTextLength);

}  // namespace trace
