#include "trace/quoted_text.h"

#include <gtest/gtest.h>

namespace {

// Nothing of outside text reaches a terminal as a control: C0, DEL, C1 in
// UTF-8 and as raw bytes, and every byte outside well-formed UTF-8.
TEST(QuotedText, EscapesEveryControlAndEveryByteOutsideUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "write GD0 10/10", "write GD0 10/10"},
        {"C0 and DEL", "a\nb\x1B[2J\x7F", "a\\nb\\x1B[2J\\x7F"},
        {"C1 in UTF-8", "\xC2\x9B" "2J", "\\xC2\\x9B2J"},
        {"raw C1 byte", "\x9B" "2J", "\\x9B2J"},
        {"Latin-1", "caf\xE9", "caf\\xE9"},
        {"overlong", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"cut sequence", "\xE2\x82", "\\xE2\\x82"},
        {"UTF-8 kept", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        {"NBSP kept", "\xC2\xA0", "\xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trace::Escaped(c.text), c.shown) << c.name;
    }
    EXPECT_EQ(trace::Quoted("it's\x9B"), "'it\\'s\\x9B'");
}

TEST(QuotedText, IsCutOutsideEscapesWithTheWholeLength) {
    const std::string text = std::string(98, 'a') + "\x9B" "bbb";
    EXPECT_EQ(trace::Escaped(text), std::string(98, 'a') + "... (102 bytes)");
}

}  // namespace
