#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/language.h"

namespace {

// Sets the locale variables for one test and puts the old values back after.
class LocaleEnvironment {
public:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LanguageTable, RowsAndIds) {
    wxLocale::GetLanguageName(2);  // fills the table
    ASSERT_EQ(langs.size(), 234u);
    // The first 166 rows count from 2 to 167, the rest go on from 166 to 233.
    EXPECT_EQ(langs.front().id, 2);
    EXPECT_EQ(langs[165].id, 167);
    EXPECT_EQ(langs[166].id, 166);
    EXPECT_EQ(langs.back().id, 233);
    std::set<std::string> names;
    for (const auto& row : langs)
        names.insert(row.name);
    EXPECT_GT(names.size(), 200u);  // names are not copies of one another
}

TEST(LanguageTable, NamesAndCodesById) {
    struct Case {
        int id;
        const wchar_t* name;
        const wchar_t* code;
    };
    const Case cases[] = {
        {2, L"Abkhazian", L"ab"},
        {45, L"Chinese", L"zh_TW"},
        {60, L"English (U.S.)", L"en_US"},
        {89, L"German", L"de_DE"},
        {122, L"Konkani", L""},  // the row exists but has no code
        {153, L"Portuguese (Brazilian)", L"pt_BR"},
        {166, L"Serbian (Cyrillic)", L"sr_RS"},  // first of the two rows with 166
        {167, L"Serbian (Latin)", L"sr_RS@latin"},
        {233, L"Zulu", L"zu"},
        {0, L"", L""},
        {1, L"", L""},
        {234, L"", L""},
        {-5, L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wxLocale::GetLanguageName(c.id), wxString(c.name)) << c.id;
        EXPECT_EQ(wxLocale::GetLanguageCode(c.id), wxString(c.code)) << c.id;
    }
}

TEST(LanguageTable, LocaleTextToId) {
    struct Case {
        const char* locale;
        int id;
    };
    const Case cases[] = {
        {"en-US", 60},
        {"en_US", 60},
        {"de-DE", 89},
        {"pt-BR", 153},
        {"zh-TW", 45},  // first of three rows with that code
        {"az", 29},     // first of three "az" rows
        {"sr_RS@latin", 167},
        {"ca-ES@valencia", 224},
        // No match: a language without region, wrong case, scripts, empty.
        {"de", wxLocale::UnknownLanguage},
        {"en", wxLocale::UnknownLanguage},
        {"en-us", wxLocale::UnknownLanguage},
        {"zh-Hans-CN", wxLocale::UnknownLanguage},
        {"", wxLocale::UnknownLanguage},  // never the code-less "Konkani" row
        {"abcdefghijklmnop", wxLocale::UnknownLanguage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wxLocale::FindLanguageId(c.locale), c.id) << c.locale;
}

TEST(LanguageEnvironment, FirstSetVariableWins) {
    struct Case {
        std::map<const char*, const char*> vars;
        std::string locale;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, "fr_FR"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT.ISO-8859-1"}}, "it_IT"},
        {{{"LANG", "de_DE"}, {"LC_ALL", "it_IT"}, {"LANGUAGE", "pt_BR:pt:en"}}, "pt_BR"},
        {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, "en_US"},  // empty means unset
        {{{"LANG", "sr_RS.UTF-8@latin"}}, "sr_RS@latin"},
        {{{"LANG", "ca_ES@valencia"}}, "ca_ES@valencia"},
    };
    for (const auto& c : cases) {
        LocaleEnvironment env;
        for (const auto& [name, value] : c.vars)
            env.set(name, value);
        EXPECT_EQ(wxLocale::PreferredLocaleFromEnvironment(), c.locale);
    }
}

// End to end on Linux: SDL reads the same variables, and when SDL has nothing
// the environment is read directly; either way the id comes out.
TEST(LanguageEnvironment, SystemLanguageFromEnvironment) {
    struct Case {
        const char* name;
        const char* value;
        int id;
    };
    const Case cases[] = {
        {"LANG", "de_DE.UTF-8", 89},  {"LANG", "pt_BR.UTF-8", 153},
        {"LANGUAGE", "en_US", 60},    {"LC_ALL", "en_US.UTF-8", 60},  // SDL ignores LC_ALL: the fallback finds it
        {"LC_MESSAGES", "de_DE", 89}, {"LANG", "de", wxLocale::UnknownLanguage},
    };
    for (const auto& c : cases) {
        LocaleEnvironment env;
        env.set(c.name, c.value);
        EXPECT_EQ(wxLocale::GetSystemLanguage(), c.id) << c.name << "=" << c.value;
    }
    LocaleEnvironment none;
    EXPECT_EQ(wxLocale::GetSystemLanguage(), wxLocale::UnknownLanguage);
}

}  // namespace
