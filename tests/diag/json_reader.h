// A small JSON reader for the tests: objects, arrays, strings, numbers,
// true, false and null. Parse fails (nullopt) on anything else, trailing
// text included.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace diag_tests {

// A parsed value that holds its children by value, so one Json owns the whole tree beneath it. The
// kind tells which other field counts; the rest keep their defaults, and null uses none.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> array;
    std::map<std::string, Json> object;

    bool Has(const std::string& name) const { return kind == Kind::Object && object.count(name) != 0; }
    // Throws std::out_of_range for an absent name, and also on a value that is not an object,
    // whose map is empty; ask Has first when a member may be missing.
    const Json& operator[](const std::string& name) const { return object.at(name); }
};

// Recursive descent with one cursor, m_at, moved past whatever is accepted. A false from Value or
// String can leave the cursor and the output half done, so callers give up the whole parse instead
// of trying again.
class JsonReader {
public:
    static std::optional<Json> Parse(const std::string& text) {
        JsonReader reader(text);
        Json value;
        if (!reader.Value(&value)) return std::nullopt;
        reader.Space();
        // For "1 x" the value ends at 1 and Space moves to 2, short of the size 3, so the trailing
        // x fails the parse.
        if (reader.m_at != text.size()) return std::nullopt;
        return value;
    }

private:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    void Space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\r')) {
            ++m_at;
        }
    }
    // Skips white space first, and keeps it skipped even when c is not there; that is harmless
    // between tokens.
    bool Take(char c) {
        Space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(const char* word) {
        const std::string w = word;
        // compare stops at the end of the text, so a cut-off "tru" is merely unequal to "true".
        if (m_text.compare(m_at, w.size(), w) != 0) return false;
        m_at += w.size();
        return true;
    }
    bool String(std::string* out) {
        if (!Take('"')) return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused here; they are copied as they are.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'u': {
                if (m_at + 4 > m_text.size()) return false;
                // Four hex digits give one code: 0041 is 65, appended as 'A'.
                const unsigned code = static_cast<unsigned>(std::stoul(m_text.substr(m_at, 4), nullptr, 16));
                m_at += 4;
                if (code >= 0x80) return false;  // the reports carry ASCII only
                *out += static_cast<char>(code);
                break;
            }
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool Value(Json* v) {
        Space();
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            v->kind = Json::Kind::Object;
            if (Take('}')) return true;
            // A comma must be followed by another name, so {"a":1,} fails in String at the brace.
            do {
                std::string name;
                Space();
                if (!String(&name) || !Take(':')) return false;
                Json member;
                // A repeated name fails the parse instead of replacing the first value.
                if (!Value(&member) || v->object.count(name) != 0) return false;
                v->object[name] = std::move(member);
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++m_at;
            v->kind = Json::Kind::Array;
            if (Take(']')) return true;
            do {
                Json item;
                if (!Value(&item)) return false;
                v->array.push_back(std::move(item));
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            v->kind = Json::Kind::String;
            return String(&v->string);
        }
        if (Word("true") || Word("false")) {
            v->kind = Json::Kind::Bool;
            // c was read before Word moved the cursor, so it still holds the first letter of the
            // word.
            v->boolean = c == 't';
            return true;
        }
        // The kind is left alone: callers pass a fresh Json, which is Null already.
        if (Word("null")) return true;
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) ||
                                        m_text[m_at] == '.' || m_text[m_at] == 'e' || m_text[m_at] == 'E' ||
                                        m_text[m_at] == '+' || m_text[m_at] == '-')) {
            ++m_at;
        }
        // No number character was found, so this is no value at all; the ']' in [1,] ends here.
        if (m_at == start) return false;
        v->kind = Json::Kind::Number;
        v->number = std::stod(m_text.substr(start, m_at - start));
        return true;
    }

    // A reference, not a copy: the reader lives only inside Parse, while the caller's text still
    // exists.
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace diag_tests
