// The choice of language: the user's languages from the environment in
// gettext's order, and the table chosen for them.
#include "app/resource.h"
#include "ui/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Puts the four locale variables into a known state for one scope and gives the caller's values
// back on destruction. The environment belongs to the whole process, so two of these objects must
// end in the reverse order of their making, which block scope ensures. Copying is deleted because
// a second destructor would restore the same values again.
class Environment {
public:
    explicit Environment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // The flag keeps an unset variable apart from one set to an empty string.
            m_saved.push_back({variable, value != nullptr, value != nullptr ? value : ""});
            unsetenv(variable);
        }
        // Only the four variables cleared above are restored later, so a case should name no
        // others.
        for (const auto& [variable, value] : values) {
            setenv(variable, value, 1);
        }
    }
    ~Environment() {
        for (const Saved& s : m_saved) {
            if (s.set) {
                setenv(s.variable, s.value.c_str(), 1);
            } else {
                unsetenv(s.variable);
            }
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    struct Saved {
        const char* variable;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

TEST(Language, PreferredLanguagesFollowGettextsOrder) {
    const struct {
        std::vector<std::pair<const char*, const char*>> environment;
        std::vector<std::string> languages;
    } cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, {"ja_JP.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}}, {"de_DE.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ko::ru"}}, {"ko", "ru", "de_DE.UTF-8"}},
        // Under C, gettext gives English whatever LANGUAGE says.
        {{{"LANG", "C"}, {"LANGUAGE", "fr"}}, {}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, {}},
        {{{"LANGUAGE", "fr"}}, {}},
    };
    // Three rows hold the finer rules: an empty LC_ALL counts as unset and LANG decides, "ko::ru"
    // drops its empty element and is followed by the locale itself, and LANGUAGE alone gives
    // nothing because no locale is set.
    for (const auto& c : cases) {
        Environment environment(c.environment);
        EXPECT_EQ(ui::PreferredLanguagesFromEnvironment(), c.languages)
            << (c.environment.empty() ? "nothing set" : c.environment.back().first);
    }
}

TEST(Language, ChoiceIsExactThenLanguageThenEnglish) {
    const struct {
        std::vector<std::string> preferred;
        const char* chosen;
    } cases[] = {
        {{}, "en"},
        {{"de_DE.UTF-8"}, "de"},
        {{"de-AT"}, "de"},
        {{"pt_BR.UTF-8"}, "pt_BR"},
        {{"pt-PT"}, "pt_BR"},
        {{"zh-Hans-CN", "zh-CN"}, "zh_CN"},
        {{"ja"}, "ja"},
        {{"KO_kr.utf8"}, "ko"},
        {{"ru_RU.UTF-8@cyrillic"}, "ru"},
        {{"nl_NL.UTF-8", "fr_FR.UTF-8"}, "fr"},
        {{"nl_NL.UTF-8"}, "en"},
        {{"en_US.UTF-8", "de_DE.UTF-8"}, "en"},
        {{"C.UTF-8"}, "en"},
        {{"", "it"}, "it"},
        {{"qps"}, "en"},   // the pseudo-language is the tests', not shipped
    };
    std::size_t count = 0;
    const ui::LanguageTable* tables = ui::ApplicationLanguages(&count);
    // An unsupported language is passed over, so nl then fr gives fr, but English ends the search:
    // en_US before de_DE gives en. With no table for pt alone, pt-PT takes pt_BR.
    for (const auto& c : cases) {
        EXPECT_STREQ(ui::ChooseLanguage(c.preferred, tables, count).tag, c.chosen)
            << (c.preferred.empty() ? "none" : c.preferred.front());
    }
}

// The chosen language's table is the one the framework reads.
TEST(Language, ChosenTableIsInUse) {
    const std::vector<std::string> preferred{"de_CH.UTF-8"};
    const ui::LanguageTable& german = ui::UseLanguageFor(preferred);
    EXPECT_STREQ(german.tag, "de");
    EXPECT_STREQ(ui::Resources().FindString(IDS_CAPTION_ERROR)->text, "Fehler");
    // The table in use outlives the test, so null puts English back for whatever runs next.
    ui::UseLanguage(nullptr);
    EXPECT_STREQ(ui::Resources().FindString(IDS_CAPTION_ERROR)->text, "Error");
    EXPECT_STREQ(ui::CurrentLanguage().tag, "en");
}

}  // namespace
