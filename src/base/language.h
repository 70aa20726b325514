// The table of human languages (numeric id, locale code, English name) and the
// lookups on it, among them the user's preferred language.
#pragma once

#include <string>
#include <vector>

#include "base/wxstring.h"

struct language {
    int id;
    const char* code;  // "de_DE", "sr_RS@latin"; empty for two rows
    const char* name;  // English display name, plain ASCII
};

// Filled once, on first use of a lookup, and kept until the program ends.
extern std::vector<language> langs;

// Appends the table's rows to langs.
void wxLangInit();

class wxLocale {
public:
    // Id returned by GetSystemLanguage when the preferred language cannot be
    // read or matches no row.
    static constexpr int UnknownLanguage = 1;

    // The id of the row whose code equals the user's first preferred language
    // (SDL's preferred locales, else the LANGUAGE, LC_ALL, LC_MESSAGES and LANG
    // environment variables); UnknownLanguage when there is none or no row matches.
    static int GetSystemLanguage();
    // Name and code of the first row with that id; empty when no row has it.
    static wxString GetLanguageName(int id);
    static wxString GetLanguageCode(int id);

    // The id for a locale text such as "en-US" or "de_DE": '-' becomes '_' and
    // the first row whose code equals the text exactly wins. UnknownLanguage
    // for an empty or unmatched text.
    static int FindLanguageId(const std::string& locale);
    // The first preferred locale from the environment ("de_DE" from
    // LANG=de_DE.UTF-8, "sr_RS@latin" from sr_RS.UTF-8@latin); empty when none is set.
    static std::string PreferredLocaleFromEnvironment();
    // The first preferred locale as SDL reports it ("en_US"); empty when SDL
    // has none.
    static std::string PreferredLocaleFromSDL();
};
