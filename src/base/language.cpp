/*
 * Maps between numeric language ids, locale codes and English names through one global table, and
 * finds the language the user prefers. The lookups that read the table fill it first, once for the
 * process. For the user's language, a locale text comes from SDL or, failing that, from the
 * environment, and is then matched against the codes exactly. Ids and codes are not one to one:
 * some codes occur in several rows and two ids belong to two rows each, so searches run from the
 * start and the first hit decides.
 */
#include "base/language.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// The lookups read this without a lock once it is filled, so it must not change while they run.
// findById also hands out pointers into it, which a growing vector would invalidate.
std::vector<language> langs;

namespace {

struct Row {
    const char* code;
    const char* name;
};

// In id order: the first 166 rows take the ids 2 to 167, the rest continue at
// 166, so ids 166 and 167 name two Serbian rows each. The numbering is what
// game data and scripts store, so rows are never inserted or reordered.
const Row kRows[] = {
    {"ab", "Abkhazian"},
    {"aa", "Afar"},
    {"af_ZA", "Afrikaans"},
    {"sq_AL", "Albanian"},
    {"am", "Amharic"},
    {"ar", "Arabic"},
    {"ar_DZ", "Arabic (Algeria)"},
    {"ar_BH", "Arabic (Bahrain)"},
    {"ar_EG", "Arabic (Egypt)"},
    {"ar_IQ", "Arabic (Iraq)"},
    {"ar_JO", "Arabic (Jordan)"},
    {"ar_KW", "Arabic (Kuwait)"},
    {"ar_LB", "Arabic (Lebanon)"},
    {"ar_LY", "Arabic (Libya)"},
    {"ar_MA", "Arabic (Morocco)"},
    {"ar_OM", "Arabic (Oman)"},
    {"ar_QA", "Arabic (Qatar)"},
    {"ar_SA", "Arabic (Saudi Arabia)"},
    {"ar_SD", "Arabic (Sudan)"},
    {"ar_SY", "Arabic (Syria)"},
    {"ar_TN", "Arabic (Tunisia)"},
    {"ar_AE", "Arabic (Uae)"},
    {"ar_YE", "Arabic (Yemen)"},
    {"hy", "Armenian"},
    {"as", "Assamese"},
    {"ast", "Asturian"},
    {"ay", "Aymara"},
    {"az", "Azeri"},
    {"az", "Azeri (Cyrillic)"},
    {"az", "Azeri (Latin)"},
    {"ba", "Bashkir"},
    {"eu_ES", "Basque"},
    {"be_BY", "Belarusian"},
    {"bn", "Bengali"},
    {"dz", "Bhutani"},
    {"bh", "Bihari"},
    {"bi", "Bislama"},
    {"bs", "Bosnian"},
    {"br", "Breton"},
    {"bg_BG", "Bulgarian"},
    {"my", "Burmese"},
    {"km", "Cambodian"},
    {"ca_ES", "Catalan"},
    {"zh_TW", "Chinese"},
    {"zh_CN", "Chinese (Simplified)"},
    {"zh_TW", "Chinese (Traditional)"},
    {"zh_HK", "Chinese (Hongkong)"},
    {"zh_MO", "Chinese (Macau)"},
    {"zh_SG", "Chinese (Singapore)"},
    {"zh_TW", "Chinese (Taiwan)"},
    {"co", "Corsican"},
    {"hr_HR", "Croatian"},
    {"cs_CZ", "Czech"},
    {"da_DK", "Danish"},
    {"nl_NL", "Dutch"},
    {"nl_BE", "Dutch (Belgian)"},
    {"en_GB", "English"},
    {"en_GB", "English (U.K.)"},
    {"en_US", "English (U.S.)"},
    {"en_AU", "English (Australia)"},
    {"en_BZ", "English (Belize)"},
    {"en_BW", "English (Botswana)"},
    {"en_CA", "English (Canada)"},
    {"en_CB", "English (Caribbean)"},
    {"en_DK", "English (Denmark)"},
    {"en_IE", "English (Eire)"},
    {"en_JM", "English (Jamaica)"},
    {"en_NZ", "English (New Zealand)"},
    {"en_PH", "English (Philippines)"},
    {"en_ZA", "English (South Africa)"},
    {"en_TT", "English (Trinidad)"},
    {"en_ZW", "English (Zimbabwe)"},
    {"eo", "Esperanto"},
    {"et_EE", "Estonian"},
    {"fo_FO", "Faeroese"},
    {"fa_IR", "Farsi"},
    {"fj", "Fiji"},
    {"fi_FI", "Finnish"},
    {"fr_FR", "French"},
    {"fr_BE", "French (Belgian)"},
    {"fr_CA", "French (Canadian)"},
    {"fr_LU", "French (Luxembourg)"},
    {"fr_MC", "French (Monaco)"},
    {"fr_CH", "French (Swiss)"},
    {"fy", "Frisian"},
    {"gl_ES", "Galician"},
    {"ka_GE", "Georgian"},
    {"de_DE", "German"},
    {"de_AT", "German (Austrian)"},
    {"de_BE", "German (Belgium)"},
    {"de_LI", "German (Liechtenstein)"},
    {"de_LU", "German (Luxembourg)"},
    {"de_CH", "German (Swiss)"},
    {"el_GR", "Greek"},
    {"kl_GL", "Greenlandic"},
    {"gn", "Guarani"},
    {"gu", "Gujarati"},
    {"ha", "Hausa"},
    {"he_IL", "Hebrew"},
    {"hi_IN", "Hindi"},
    {"hu_HU", "Hungarian"},
    {"is_IS", "Icelandic"},
    {"id_ID", "Indonesian"},
    {"ia", "Interlingua"},
    {"ie", "Interlingue"},
    {"iu", "Inuktitut"},
    {"ik", "Inupiak"},
    {"ga_IE", "Irish"},
    {"it_IT", "Italian"},
    {"it_CH", "Italian (Swiss)"},
    {"ja_JP", "Japanese"},
    {"jv", "Javanese"},
    {"kn", "Kannada"},
    {"ks", "Kashmiri"},
    {"ks_IN", "Kashmiri (India)"},
    {"kk", "Kazakh"},
    {"kw_GB", "Kernewek"},
    {"rw", "Kinyarwanda"},
    {"ky", "Kirghiz"},
    {"rn", "Kirundi"},
    {"", "Konkani"},
    {"ko_KR", "Korean"},
    {"ku_TR", "Kurdish"},
    {"lo", "Laothian"},
    {"la", "Latin"},
    {"lv_LV", "Latvian"},
    {"ln", "Lingala"},
    {"lt_LT", "Lithuanian"},
    {"mk_MK", "Macedonian"},
    {"mg", "Malagasy"},
    {"ms_MY", "Malay"},
    {"ml", "Malayalam"},
    {"ms_BN", "Malay (Brunei Darussalam)"},
    {"ms_MY", "Malay (Malaysia)"},
    {"mt_MT", "Maltese"},
    {"", "Manipuri"},
    {"mi", "Maori"},
    {"mr_IN", "Marathi"},
    {"mo", "Moldavian"},
    {"mn", "Mongolian"},
    {"na", "Nauru"},
    {"ne_NP", "Nepali"},
    {"ne_IN", "Nepali (India)"},
    {"nb_NO", "Norwegian (Bokmal)"},
    {"nn_NO", "Norwegian (Nynorsk)"},
    {"oc", "Occitan"},
    {"or", "Oriya"},
    {"om", "(Afan) Oromo"},
    {"ps", "Pashto, Pushto"},
    {"pl_PL", "Polish"},
    {"pt_PT", "Portuguese"},
    {"pt_BR", "Portuguese (Brazilian)"},
    {"pa", "Punjabi"},
    {"qu", "Quechua"},
    {"rm", "Rhaeto-Romance"},
    {"ro_RO", "Romanian"},
    {"ru_RU", "Russian"},
    {"ru_UA", "Russian (Ukraine)"},
    {"se_NO", "Northern Sami"},
    {"sm", "Samoan"},
    {"sg", "Sangho"},
    {"sa", "Sanskrit"},
    {"gd", "Scots Gaelic"},
    {"sr_RS", "Serbian"},
    {"sr_RS", "Serbian (Cyrillic)"},
    {"sr_RS@latin", "Serbian (Latin)"},
    {"sr_YU", "Serbian (Cyrillic)"},
    {"sr_YU@latin", "Serbian (Latin)"},
    {"sh", "Serbo-Croatian"},
    {"st", "Sesotho"},
    {"tn", "Setswana"},
    {"sn", "Shona"},
    {"sd", "Sindhi"},
    {"si", "Sinhalese"},
    {"ss", "Siswati"},
    {"sk_SK", "Slovak"},
    {"sl_SI", "Slovenian"},
    {"so", "Somali"},
    {"es_ES", "Spanish"},
    {"es_AR", "Spanish (Argentina)"},
    {"es_BO", "Spanish (Bolivia)"},
    {"es_CL", "Spanish (Chile)"},
    {"es_CO", "Spanish (Colombia)"},
    {"es_CR", "Spanish (Costa Rica)"},
    {"es_DO", "Spanish (Dominican republic)"},
    {"es_EC", "Spanish (Ecuador)"},
    {"es_SV", "Spanish (El Salvador)"},
    {"es_GT", "Spanish (Guatemala)"},
    {"es_HN", "Spanish (Honduras)"},
    {"es_MX", "Spanish (Mexican)"},
    {"es_ES", "Spanish (Modern)"},
    {"es_NI", "Spanish (Nicaragua)"},
    {"es_PA", "Spanish (Panama)"},
    {"es_PY", "Spanish (Paraguay)"},
    {"es_PE", "Spanish (Peru)"},
    {"es_PR", "Spanish (Puerto Rico)"},
    {"es_UY", "Spanish (Uruguay)"},
    {"es_US", "Spanish (U.S.)"},
    {"es_VE", "Spanish (Venezuela)"},
    {"su", "Sundanese"},
    {"sw_KE", "Swahili"},
    {"sv_SE", "Swedish"},
    {"sv_FI", "Swedish (Finland)"},
    {"tl_PH", "Tagalog"},
    {"tg", "Tajik"},
    {"ta", "Tamil"},
    {"tt", "Tatar"},
    {"te", "Telugu"},
    {"th_TH", "Thai"},
    {"bo", "Tibetan"},
    {"ti", "Tigrinya"},
    {"to", "Tonga"},
    {"ts", "Tsonga"},
    {"tr_TR", "Turkish"},
    {"tk", "Turkmen"},
    {"tw", "Twi"},
    {"ug", "Uighur"},
    {"uk_UA", "Ukrainian"},
    {"ur", "Urdu"},
    {"ur_IN", "Urdu (India)"},
    {"ur_PK", "Urdu (Pakistan)"},
    {"uz", "Uzbek"},
    {"uz", "Uzbek (Cyrillic)"},
    {"uz", "Uzbek (Latin)"},
    {"ca_ES@valencia", "Valencian (Southern Catalan)"},
    {"vi_VN", "Vietnamese"},
    {"vo", "Volapuk"},
    {"cy", "Welsh"},
    {"wo", "Wolof"},
    {"xh", "Xhosa"},
    {"yi", "Yiddish"},
    {"yo", "Yoruba"},
    {"za", "Zhuang"},
    {"zu", "Zulu"},
};

constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
static_assert(kRowCount == 234, "the language table has 234 rows");

// Longest locale text the lookup accepts; longer ones are treated as unreadable.
constexpr size_t kMaxLocaleBytes = 15;

std::once_flag g_langsOnce;

// Lets one thread fill the table while others that arrive meanwhile wait for it. The emptiness
// test keeps rows from being added twice when wxLangInit was already called directly.
void ensureLangs() {
    std::call_once(g_langsOnce, [] {
        if (langs.empty())
            wxLangInit();
    });
}

// Linear search for the first row with the id, null if there is none. Id 166 occurs twice and
// gives "Serbian (Cyrillic)" with the code sr_RS, not the later sr_YU row.
const language* findById(int id) {
    ensureLangs();
    for (const language& row : langs)
        if (row.id == id)
            return &row;
    return nullptr;
}

}  // namespace

void wxLangInit() {
    // Space for the full table is taken up front, so if memory runs out it does so before a row is
    // added and langs keeps its old content.
    langs.reserve(langs.size() + kRowCount);
    for (size_t i = 0; i < kRowCount; ++i) {
        // Index 0 gets id 2 and index 165 gets 167; index 166 then gets 166 again, and from there
        // index and id agree up to 233.
        int id = i < 166 ? static_cast<int>(i) + 2 : static_cast<int>(i);
        langs.push_back(language{id, kRows[i].code, kRows[i].name});
    }
}

// The comparison is exact and case-sensitive, with no fallback from a territory to its language or
// back: "en-US" becomes "en_US" and gives 60, while "de" gives UnknownLanguage because the German
// rows all carry a territory. A shared code gives its first row, so "en_GB" is 58, "English", and
// not 59. An id does not always lead back to the same text: "sr_YU" gives 166, whose first row has
// the code sr_RS.
int wxLocale::FindLanguageId(const std::string& locale) {
    ensureLangs();
    // An empty text would match the first row without a code, which is not a
    // language the user chose.
    if (locale.empty() || locale.size() > kMaxLocaleBytes)
        return UnknownLanguage;
    std::string text = locale;
    for (char& c : text)
        if (c == '-')
            c = '_';
    for (const language& row : langs)
        if (text == row.code)
            return row.id;
    return UnknownLanguage;
}

// Goes through the variables in order and stops at the first that still has text after trimming. A
// value such as ":en" has an empty first entry, so the next variable is tried. The result is not
// checked against the table: LANG=C.UTF-8 gives "C", which FindLanguageId then turns into
// UnknownLanguage.
std::string wxLocale::PreferredLocaleFromEnvironment() {
    static const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string text(value);
        // LANGUAGE lists several languages, separated by ':'; the first is preferred.
        text = text.substr(0, text.find(':'));
        // language[_territory][.codeset][@modifier]: the codeset is no part of the code.
        size_t dot = text.find('.');
        // Cuts from the dot up to a modifier if one follows, else to the end. In
        // "sr_RS.UTF-8@latin" the dot is at 5 and the '@' at 11, so 6 characters go and
        // "sr_RS@latin" is left.
        if (dot != std::string::npos) {
            size_t at = text.find('@', dot);
            text.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
        }
        if (!text.empty())
            return text;
    }
    return std::string();
}

// Takes the first entry alone, since SDL lists locales in order of preference. Without a country
// the result is the bare language, such as "ja", which has no row of its own.
std::string wxLocale::PreferredLocaleFromSDL() {
    std::string text;
    SDL_Locale* list = SDL_GetPreferredLocales();
    if (!list)
        return text;
    // SDL ends the list with an entry whose language is null, so a null here means the list is
    // empty.
    if (list[0].language) {
        text = list[0].language;
        if (list[0].country && *list[0].country) {
            text += '_';
            text += list[0].country;
        }
    }
    // The list is SDL's allocation and goes back through SDL_free; the text was copied out before.
    SDL_free(list);
    return text;
}

// The environment is consulted only when SDL's text is empty or longer than 15 bytes. A shorter
// SDL text that matches no row gives UnknownLanguage without a look at the variables.
int wxLocale::GetSystemLanguage() {
    ensureLangs();
    std::string text = PreferredLocaleFromSDL();
    if (text.empty() || text.size() > kMaxLocaleBytes)
        text = PreferredLocaleFromEnvironment();
    return FindLanguageId(text);
}

// An id that no row has gives an empty string; UnknownLanguage (1) is one, since the ids begin at
// 2.
wxString wxLocale::GetLanguageName(int id) {
    const language* row = findById(id);
    return row ? wxString(row->name) : wxString();
}

// An empty result has two causes: no row has the id, or the row itself has no code, as with
// Konkani, id 122.
wxString wxLocale::GetLanguageCode(int id) {
    const language* row = findById(id);
    return row ? wxString(row->code) : wxString();
}
