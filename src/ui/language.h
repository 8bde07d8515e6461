// The language of the dialogs: one resource table per language, chosen once
// at start-up from the user's languages, English when none of them is there.
#pragma once

#include "ui/resource_format.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ui {

// The user's languages, most wanted first, in the order gettext reads
// them: LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES and
// LANG, the first that is set and not empty. A locale of C or POSIX means
// English, and so does a LANGUAGE list under one (as gettext has it).
std::vector<std::string> PreferredLanguagesFromEnvironment();

// The table of `tables` (English first) for the first of `preferred` that it
// has, taking each as its exact language and region ("pt_BR") and then as
// its language alone ("pt"); English if none. Entries may be BCP 47 tags
// ("de-AT", "zh-Hans-CN") or POSIX locales ("de_AT.UTF-8@euro").
const LanguageTable& ChooseLanguage(const std::vector<std::string>& preferred, const LanguageTable* tables,
                                    std::size_t count);

// Puts a language's table in use for ui::Resources() (nullptr: the
// application's English one again); returns the previous one.
// (framework.cpp, beside Resources().)
const LanguageTable* UseLanguage(const LanguageTable* language);
// The language put in use, nullptr if none.
const LanguageTable* ChosenLanguage();
// The language in use: the application's English unless UseLanguage chose.
const LanguageTable& CurrentLanguage();

// Chooses among the application's languages for `preferred` and uses it.
const LanguageTable& UseLanguageFor(const std::vector<std::string>& preferred);

}  // namespace ui
