// The string table and the dialogs of the resource scripts, as windres
// compiles them for the Windows executable and reads them back, against the
// table that the Qt and headless backends use: the same texts, layouts and
// style bits (the style constants off Windows are our own).
#include "app/resource.h"
#include "ui/resource_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- windres's rc output -----------------------------------------------------

struct Token {
    // A Comma token keeps "," as its text and 0 as its value. A Number leaves the text empty, so a
    // caller checks the kind before it reads either field.
    enum Kind { Word, Number, String, Comma } kind;
    std::string text;   // Word, String (decoded)
    long long value;    // Number
};

// The texts hold no surrogate pairs: every character is in the BMP.
void AppendUtf8(std::string& text, unsigned c) {
    // The lead byte tells the length and every further byte carries six bits. U+00E9 becomes C3
    // A9, and U+20AC becomes E2 82 AC.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One pass over a single line, in which each branch moves i past what it consumed. Nothing carries
// over to the next line, so a string has to open and close on the same one.
std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ',') {
            tokens.push_back({Token::Comma, ",", 0});
            ++i;
        } else if (c == 'L' && i + 1 < line.size() && line[i + 1] == '"') {
            // Skips the prefix alone. The next pass then starts at the quote and takes the string
            // branch. The test stands before the word branch, which would otherwise read the L as
            // a Word.
            ++i;   // a wide string: the same text
        } else if (c == '"') {
            std::string text;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '"') {
                    // Two quotes in a row stand for one inside the text, so "a""b" reads as a"b. A
                    // single quote ends the string.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        text += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                // A backslash that is the last character of the line has nothing to escape and
                // falls through as plain text.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    // Octal and \x escapes are UTF-16 code units (of an L"" string).
                    const char e = line[++i];
                    if ((e >= '0' && e <= '7') || e == 'x') {
                        const bool hex = e == 'x';
                        // For hex, i moves past the x to the first digit. For octal it already
                        // stands on the first digit, since e is that digit.
                        i += hex ? 1 : 0;
                        unsigned value = 0;
                        // The limit on digits decides where the escape ends: \0011 is the
                        // character 1 followed by the text "1". A character that is no digit of
                        // the base ends it earlier.
                        for (int n = 0; n < (hex ? 4 : 3) && i < line.size() &&
                                        (hex ? std::isxdigit(static_cast<unsigned char>(line[i])) != 0
                                             : line[i] >= '0' && line[i] <= '7');
                             ++n, ++i) {
                            // Reading one digit in base 16 serves both bases, as 0 to 7 have the
                            // same value in each. \351 gives 3*64 + 5*8 + 1 = 233, which is
                            // U+00E9.
                            value = value * (hex ? 16 : 8) +
                                    static_cast<unsigned>(std::stoi(std::string(1, line[i]), nullptr, 16));
                        }
                        // The digit loop stops one past the last digit and the outer for adds one
                        // more, so without this step back the next character would be lost.
                        --i;
                        AppendUtf8(text, value);
                        continue;
                    }
                    switch (e) {
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'r': text += '\r'; break;
                    case 'a': text += '\a'; break;
                    // An escaped backslash or quote stands for itself, as does any letter without
                    // a case above.
                    default: text += e; break;
                    }
                    continue;
                }
                text += line[i];
            }
            ++i;   // the closing quote
            tokens.push_back({Token::String, text, 0});
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            // Base 0 lets the prefix choose the base: 0x50 gives 80, 50 gives 50. used tells how
            // many characters the number took, four and two here, and i moves on by that much.
            const long long value = std::stoll(line.substr(i), &used, 0);
            tokens.push_back({Token::Number, "", value});
            i += used;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
                ++end;
            }
            tokens.push_back({Token::Word, line.substr(i, end - i), 0});
            i = end;
        } else {
            // The test fails but reading goes on: the tokens before the unknown character are
            // returned and the rest of this line is dropped.
            ADD_FAILURE() << "cannot read \"" << line.substr(i) << "\"";
            break;
        }
    }
    return tokens;
}

// The values of a statement, commas dropped.
std::vector<Token> Values(const std::vector<Token>& tokens, std::size_t from) {
    // from skips the leading keyword, or the id and the type of a dialog line, so that the callers
    // can address the values by position.
    std::vector<Token> values;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Comma) {
            values.push_back(tokens[i]);
        }
    }
    return values;
}

struct ReadControl {
    std::string text;
    // Set when the first value of the CONTROL line is not a string; text stays empty then. The two
    // are alternatives, and the dialog test checks which one it got.
    std::optional<long long> ordinal;   // an icon named by id
    long long id = 0;
    std::string className;
    unsigned long style = 0;
    long long x = 0, y = 0, cx = 0, cy = 0;
    unsigned long exStyle = 0;
};

struct ReadDialog {
    long long x = 0, y = 0, cx = 0, cy = 0;
    // A statement that the output leaves out keeps the default here, so a dialog without an
    // EXSTYLE line reads as 0 and is compared as such.
    unsigned long style = 0;
    unsigned long exStyle = 0;
    std::string caption;
    long long pointSize = 0;
    std::string fontName;
    std::vector<ReadControl> controls;
};

struct ReadResources {
    std::map<long long, std::string> strings;
    std::map<long long, ReadDialog> dialogs;
};

// Per language id, as the LANGUAGE lines of windres's output give it.
using ReadLanguages = std::map<long long, ReadResources>;

// A state machine over lines. From Outside, a STRINGTABLE or DIALOGEX line leads to a head state,
// BEGIN to the body and END back to Outside. Lines that fit no rule inside a table or dialog fail
// the test instead of being skipped, so that the comparison cannot miss them silently.
ReadLanguages Parse(std::istream& in) {
    ReadLanguages languages;
    // Resources before the first LANGUAGE line count as US English. The entry exists from here on,
    // even if nothing is ever read into it. The pointer stays valid while other languages are
    // added, because std::map does not move its elements.
    ReadResources* current = &languages[0x0409];
    enum { Outside, StringsHead, Strings, DialogHead, Controls } state = Outside;
    ReadDialog* dialog = nullptr;
    std::string line;
    bool inComment = false;
    while (std::getline(in, line)) {
        // A comment is recognised at the start of a line and ends with the line that holds its
        // closing mark; that whole line is skipped, even when it is also the first.
        if (inComment || line.rfind("/*", 0) == 0) {
            inComment = line.find("*/") == std::string::npos;
            continue;
        }
        const std::vector<Token> t = Tokenize(line);
        if (t.empty()) {
            continue;
        }
        const bool isWord = t[0].kind == Token::Word;
        if (state == Outside && isWord && t[0].text == "LANGUAGE") {
            const std::vector<Token> v = Values(t, 1);
            if (v.size() == 2 && v[0].kind == Token::Number && v[1].kind == Token::Number) {
                // A language id has the sublanguage above bit 10 and the primary language below
                // it: LANGUAGE 9, 1 gives (1 << 10) | 9 = 0x0409. An id seen before continues its
                // earlier entry.
                current = &languages[(v[1].value << 10) | v[0].value];
            } else {
                ADD_FAILURE() << "language line: " << line;
            }
            continue;
        }
        if (state == Outside) {
            if (isWord && t[0].text == "STRINGTABLE") {
                state = StringsHead;
            } else if (t.size() >= 2 && t[0].kind == Token::Number && t[1].kind == Token::Word &&
                       t[1].text == "DIALOGEX") {
                // The entry is made before the position is checked, so a dialog with a bad first
                // line still counts in the number of dialogs.
                dialog = &current->dialogs[t[0].value];
                std::vector<Token> v;
                // Starts after the id and DIALOGEX. The memory flags are words and drop out, which
                // leaves x, y, cx and cy.
                for (const Token& token : Values(t, 2)) {
                    if (token.kind == Token::Number) {
                        v.push_back(token);   // past MOVEABLE PURE DISCARDABLE
                    }
                }
                if (v.size() != 4) {
                    ADD_FAILURE() << "dialog line: " << line;
                    continue;
                }
                dialog->x = v[0].value, dialog->y = v[1].value, dialog->cx = v[2].value, dialog->cy = v[3].value;
                state = DialogHead;
            }
            // Other resources (icons, the version record, the manifest) are not ours here.
            continue;
        }
        if (isWord && t[0].text == "BEGIN") {
            // Outside has been dealt with above, so the state is one of the two heads here and
            // BEGIN needs to tell just those apart.
            state = state == StringsHead ? Strings : Controls;
            continue;
        }
        if (isWord && t[0].text == "END") {
            state = Outside;
            continue;
        }
        // A string line starts with its id, which is a value itself. The other lines start with a
        // keyword, which is left out.
        const std::vector<Token> v = Values(t, isWord ? 1 : 0);
        if (state == Strings) {
            if (v.size() == 2 && v[0].kind == Token::Number && v[1].kind == Token::String) {
                current->strings[v[0].value] = v[1].text;
            } else {
                ADD_FAILURE() << "string line: " << line;
            }
        } else if (state == DialogHead && isWord) {
            const std::string& key = t[0].text;
            // The first value of STYLE and EXSTYLE is the whole bit mask as a number. FONT needs
            // two values, the size and the name, and any further ones are ignored.
            if (key == "STYLE" && !v.empty()) {
                dialog->style = static_cast<unsigned long>(v[0].value);
            } else if (key == "EXSTYLE" && !v.empty()) {
                dialog->exStyle = static_cast<unsigned long>(v[0].value);
            } else if (key == "CAPTION" && !v.empty()) {
                dialog->caption = v[0].text;
            } else if (key == "FONT" && v.size() >= 2) {
                dialog->pointSize = v[0].value;
                dialog->fontName = v[1].text;
            } else if (key != "LANGUAGE") {
                ADD_FAILURE() << "dialog statement: " << line;
            }
        } else if (state == Controls && isWord && t[0].text == "CONTROL" && v.size() >= 8) {
            ReadControl c;
            if (v[0].kind == Token::String) {
                c.text = v[0].text;
            } else {
                c.ordinal = v[0].value;
            }
            c.id = v[1].value;
            c.className = v[2].text;
            c.style = static_cast<unsigned long>(v[3].value);
            c.x = v[4].value, c.y = v[5].value, c.cx = v[6].value, c.cy = v[7].value;
            c.exStyle = v.size() > 8 ? static_cast<unsigned long>(v[8].value) : 0;
            dialog->controls.push_back(c);
        } else if (!(isWord && t[0].text == "LANGUAGE")) {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return languages;
}

ReadLanguages ReadBack() {
    std::ifstream in(RX_RESOURCE_READBACK);
    // A file that does not open is reported here, and Parse then returns nothing but the empty US
    // English entry.
    EXPECT_TRUE(in.good()) << "cannot open " << RX_RESOURCE_READBACK;
    return Parse(in);
}

// ---- the comparison ----------------------------------------------------------

std::string ClassOf(ui::ControlKind kind) {
    // Icons share the STATIC class with the texts, so the class alone does not tell them apart.
    return kind == ui::ControlKind::PushButton ? "BUTTON" : "STATIC";
}

// Every language of the table, and no other, is in the executable's
// resources under its language id.
TEST(ResourceScripts, LanguagesMatchTheTable) {
    const ReadLanguages read = ReadBack();
    std::size_t count = 0;
    const ui::LanguageTable* languages = ui::ApplicationLanguages(&count);
    std::map<long long, std::string> expected, found;
    for (std::size_t i = 0; i < count; ++i) {
        expected[languages[i].langId] = languages[i].tag;
    }
    for (const auto& entry : read) {
        // An id that the table lacks is kept with "?" as its tag, so the comparison of the maps
        // shows a surplus language as well as a missing one.
        found[entry.first] = expected.count(entry.first) != 0 ? expected[entry.first] : "?";
    }
    EXPECT_EQ(found, expected);
    EXPECT_STREQ(languages[0].tag, "en");
    EXPECT_EQ(languages[0].langId, 0x0409);
}

TEST(ResourceScripts, StringTableMatchesTheTable) {
    const ReadLanguages languages = ReadBack();
    std::size_t count = 0;
    const ui::LanguageTable* tables = ui::ApplicationLanguages(&count);
    for (std::size_t l = 0; l < count; ++l) {
        SCOPED_TRACE(tables[l].tag);
        const ui::ResourceTable& table = tables[l].table;
        const auto it = languages.find(tables[l].langId);
        // The iterator is used right below, so a missing language ends the test here.
        ASSERT_NE(it, languages.end());
        const ReadResources& read = it->second;
        std::map<long long, std::string> expected;
        for (std::size_t i = 0; i < table.stringCount; ++i) {
            expected[table.strings[i].id] = table.strings[i].text;
        }
        // Comparing whole maps finds missing, surplus and changed texts at once.
        EXPECT_EQ(read.strings, expected);
        // The ids the dialogs, the run and the boxes ask for are there.
        for (UINT id : {IDS_ABOUTBOX, IDS_NOT_CONNECTED, IDS_MULTIPLE_PRINTERS, IDS_FAILED_RESTART,
                        IDS_FAILED_SEE_NOTE, IDS_SUCCESS, IDS_CAPTION_ERROR, IDS_CAPTION_RESULT,
                        IDS_LIBRARY_MISSING, IDS_LOCK_UNAVAILABLE, IDS_BOX_OK}) {
            EXPECT_EQ(read.strings.count(id), 1u) << id;
        }
    }
}

TEST(ResourceScripts, DialogsMatchTheTable) {
    const ReadLanguages languages = ReadBack();
    std::size_t count = 0;
    const ui::LanguageTable* tables = ui::ApplicationLanguages(&count);
    for (std::size_t l = 0; l < count; ++l) {
        SCOPED_TRACE(tables[l].tag);
        const ui::ResourceTable& table = tables[l].table;
        const auto language = languages.find(tables[l].langId);
        ASSERT_NE(language, languages.end());
        const ReadResources& read = language->second;
        EXPECT_EQ(read.dialogs.size(), table.dialogCount);
        // The count above would also hold with other dialogs in the table, so the two that are
        // needed are looked up by id.
        for (UINT id : {IDD_ABOUTBOX, IDD_MAIN_DIALOG}) {
            EXPECT_NE(table.FindDialog(id), nullptr) << id;
        }
        for (std::size_t i = 0; i < table.dialogCount; ++i) {
            const ui::DialogTemplate& d = table.dialogs[i];
            SCOPED_TRACE(d.name);
            const auto found = read.dialogs.find(d.id);
            ASSERT_NE(found, read.dialogs.end());
            const ReadDialog& r = found->second;
            // The table side has no position to compare here; the scripts are expected to put
            // every dialog at 0, 0.
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.y, 0);
            EXPECT_EQ(r.cx, d.cx);
            EXPECT_EQ(r.cy, d.cy);
            EXPECT_EQ(r.style, d.style) << std::hex << r.style << " " << d.style;
            EXPECT_EQ(r.exStyle, d.exStyle);
            EXPECT_EQ(r.caption, d.title);
            EXPECT_EQ(r.pointSize, d.pointSize);
            EXPECT_EQ(r.fontName, d.fontName != nullptr ? d.fontName : "");
            // Must stop the test on a difference, since the loop indexes both lists with the same
            // n. It also fixes the order of the controls.
            ASSERT_EQ(r.controls.size(), d.controlCount);
            for (std::size_t n = 0; n < d.controlCount; ++n) {
                const ui::ControlTemplate& c = d.controls[n];
                const ReadControl& rc = r.controls[n];
                SCOPED_TRACE("control " + std::to_string(n + 1));
                EXPECT_EQ(rc.id, c.id);
                EXPECT_EQ(rc.className, ClassOf(c.kind));
                if (c.kind == ui::ControlKind::Icon) {
                    // Compared as an optional, so an icon named by a string fails too instead of
                    // passing as id 0.
                    EXPECT_EQ(rc.ordinal, std::optional<long long>(c.iconId));
                } else {
                    EXPECT_FALSE(rc.ordinal.has_value());
                    EXPECT_EQ(rc.text, c.text != nullptr ? c.text : "");
                }
                EXPECT_EQ(rc.x, c.x);
                EXPECT_EQ(rc.y, c.y);
                EXPECT_EQ(rc.cx, c.cx);
                EXPECT_EQ(rc.cy, c.cy);
                // The table leaves out the two bits that every control has, while the compiled
                // resource spells them out, so they are added before the comparison.
                EXPECT_EQ(rc.style, WS_CHILD | WS_VISIBLE | c.style) << std::hex << rc.style << " " << c.style;
                EXPECT_EQ(rc.exStyle, c.exStyle);
            }
        }
    }
}

}  // namespace
