/*
 * Turns the user's locale settings into a choice among the application's resource tables. The
 * environment gives an ordered list of names, which is matched against the table tags after both
 * sides have gone through the same parsing into language and region. UseLanguageFor joins the
 * steps and puts the chosen table in use through UseLanguage. The table array needs at least one
 * entry, because its first one is the fallback.
 */
#include "ui/language.h"

#include <cctype>
#include <cstdlib>

namespace ui {

namespace {

struct Locale {
    std::string language;   // lower case, "pt"
    std::string region;     // upper case, "BR"; empty if none
};

// "de_AT.UTF-8@euro", "de-AT", "zh-Hans-CN", "pt_BR": language and region.
Locale Parse(const std::string& name) {
    // Encoding and modifier are cut off first: "de_AT.UTF-8@euro" leaves "de_AT", which splits
    // into "de" and "AT".
    std::string base = name.substr(0, name.find_first_of(".@"));
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = base.find_first_of("_-", start);
        // Runs at least once, so parts[0] exists below even for an empty name.
        parts.push_back(base.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    Locale locale;
    for (char c : parts[0]) {
        locale.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The region is the first subtag of two letters or three digits after
    // the language; a script ("Hans") comes before it.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        const bool letters = p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) &&
                             std::isalpha(static_cast<unsigned char>(p[1]));
        const bool digits = p.size() == 3 && std::isdigit(static_cast<unsigned char>(p[0]));
        if (letters || digits) {
            for (char c : p) {
                locale.region += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            break;
        }
    }
    return locale;
}

bool IsEnglishLocale(const std::string& name) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

}  // namespace

// With LANGUAGE=pt:es and LANG=de_DE the result is pt, es, de_DE. With no locale set the list
// stays empty even if LANGUAGE has entries, and ChooseLanguage then returns the first table.
std::vector<std::string> PreferredLanguagesFromEnvironment() {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    std::vector<std::string> languages;
    if (IsEnglishLocale(locale)) {
        return languages;
    }
    const char* list = std::getenv("LANGUAGE");
    if (list != nullptr && *list != '\0' && !locale.empty()) {
        std::string entries = list;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = entries.find(':', start);
            const std::string entry = entries.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Doubled or trailing colons, as in "de::fr", add no entry.
            if (!entry.empty()) {
                languages.push_back(entry);
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    if (!locale.empty()) {
        languages.push_back(locale);
    }
    return languages;
}

const LanguageTable& ChooseLanguage(const std::vector<std::string>& preferred, const LanguageTable* tables,
                                    std::size_t count) {
    for (const std::string& name : preferred) {
        if (name.empty() || IsEnglishLocale(name)) {
            continue;
        }
        const Locale wanted = Parse(name);
        // Reset for each wanted name, so a match by language alone beats an exact match of a later
        // name. With tables en, pt, de and the list "pt_BR", "de", the table pt is returned.
        const LanguageTable* sameLanguage = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            const Locale have = Parse(tables[i].tag);
            if (have.language != wanted.language) {
                continue;
            }
            if (have.region == wanted.region) {
                return tables[i];
            }
            // Keeps the first table of the language; the search goes on, since a later one may
            // have the region too.
            if (sameLanguage == nullptr) {
                sameLanguage = &tables[i];
            }
        }
        if (sameLanguage != nullptr) {
            return *sameLanguage;
        }
    }
    return tables[0];
}

const LanguageTable& CurrentLanguage() {
    if (const LanguageTable* chosen = ChosenLanguage()) {
        return *chosen;
    }
    std::size_t count = 0;
    return ApplicationLanguages(&count)[0];
}

const LanguageTable& UseLanguageFor(const std::vector<std::string>& preferred) {
    std::size_t count = 0;
    const LanguageTable* tables = ApplicationLanguages(&count);
    const LanguageTable& chosen = ChooseLanguage(preferred, tables, count);
    UseLanguage(&chosen);
    return chosen;
}

}  // namespace ui
