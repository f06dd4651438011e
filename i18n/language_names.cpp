/*
 * Answers lookups by language code from one constant table, walked from the top so that the first
 * match wins. An exact match is tried before a match on the beginning of a code, and the English
 * name is found by cutting a code to its primary subtag and sending that through both steps. Row
 * order is therefore part of the behaviour: it decides which variant a bare code gets. Rows are
 * handed out as pointers or a span into the table, which stay valid for the whole run.
 */
#include "i18n/language_names.hpp"

#include <array>

#include "platform/text/text.hpp"

namespace kzo::i18n {
namespace {

// Codes must be written in lower case with "-", because the prefix search compares them as they
// stand. A new row needs kLanguageRowCount raised with it: too many rows do not compile, but too
// few do, and leave empty rows at the end. "zh-hans" has to stay before "zh-hant" for a bare "zh"
// to find it.
constexpr std::array<LanguageRow, kLanguageRowCount> kRows = {{
    {"en", "English", "English", "gb"},
    {"af", "Afrikaans", "Afrikaans", "za"},
    {"am", "Amharic", "አማርኛ", "et"},
    {"ar", "Arabic", "العربية", "sa"},
    {"as", "Assamese", "অসমীয়া", "in"},
    {"az", "Azerbaijani", "Azərbaycan", "az"},
    {"be", "Belarusian", "Беларуская", "by"},
    {"bg", "Bulgarian", "Български", "bg"},
    {"bn", "Bangla", "বাংলা", "bd"},
    {"bs", "Bosnian", "Bosanski", "ba"},
    {"ca", "Catalan", "Català", "es-ct"},
    {"ca-es-valencia", "Valencian", "Valencià", "es"},
    {"chr", "Cherokee", "ᏣᎳᎩ", "us"},
    {"cs", "Czech", "Čeština", "cz"},
    {"cy", "Welsh", "Cymraeg", "gb-wls"},
    {"da", "Danish", "Dansk", "dk"},
    {"de", "German", "Deutsch", "de"},
    {"el", "Greek", "Ελληνικά", "gr"},
    {"es", "Spanish (Spain)", "Español (España)", "es"},
    {"es-mx", "Spanish (Mexico)", "Español (México)", "mx"},
    {"et", "Estonian", "Eesti", "ee"},
    {"eu", "Basque", "Euskara", "es-pv"},
    {"fa", "Persian", "فارسی", "ir"},
    {"fi", "Finnish", "Suomi", "fi"},
    {"fil", "Filipino", "Filipino", "ph"},
    {"fr", "French (France)", "Français (France)", "fr"},
    {"fr-ca", "French (Canada)", "Français (Canada)", "ca"},
    {"ga", "Irish", "Gaeilge", "ie"},
    {"gd", "Scottish Gaelic", "Gàidhlig", "gb-sct"},
    {"gl", "Galician", "Galego", "es-ga"},
    {"gu", "Gujarati", "ગુજરાતી", "in"},
    {"he", "Hebrew", "עברית", "il"},
    {"hi", "Hindi", "हिन्दी", "in"},
    {"hr", "Croatian", "Hrvatski", "hr"},
    {"hu", "Hungarian", "Magyar", "hu"},
    {"hy", "Armenian", "Հայերեն", "am"},
    {"id", "Indonesian", "Bahasa Indonesia", "id"},
    {"is", "Icelandic", "Íslenska", "is"},
    {"it", "Italian", "Italiano", "it"},
    {"ja", "Japanese", "日本語", "jp"},
    {"ka", "Georgian", "ქართული", "ge"},
    {"kk", "Kazakh", "Қазақ тілі", "kz"},
    {"km", "Khmer", "ខ្មែរ", "kh"},
    {"kn", "Kannada", "ಕನ್ನಡ", "in"},
    {"ko", "Korean", "한국어", "kr"},
    {"kok", "Konkani", "कोंकणी", "in"},
    {"lb", "Luxembourgish", "Lëtzebuergesch", "lu"},
    {"lo", "Lao", "ລາວ", "la"},
    {"lt", "Lithuanian", "Lietuvių", "lt"},
    {"lv", "Latvian", "Latviešu", "lv"},
    {"mi", "Maori", "Māori", "nz"},
    {"mk", "Macedonian", "Македонски", "mk"},
    {"ml", "Malayalam", "മലയാളം", "in"},
    {"mr", "Marathi", "मराठी", "in"},
    {"ms", "Malay", "Bahasa Melayu", "my"},
    {"mt", "Maltese", "Malti", "mt"},
    {"nb", "Norwegian Bokmål", "Norsk bokmål", "no"},
    {"ne", "Nepali", "नेपाली", "np"},
    {"nl", "Dutch", "Nederlands", "nl"},
    {"nn", "Norwegian Nynorsk", "Norsk nynorsk", "no"},
    {"or", "Odia", "ଓଡ଼ିଆ", "in"},
    {"pa", "Punjabi", "ਪੰਜਾਬੀ", "in"},
    {"pl", "Polish", "Polski", "pl"},
    {"pt", "Portuguese (Portugal)", "Português (Portugal)", "pt"},
    {"pt-br", "Portuguese (Brazil)", "Português (Brasil)", "br"},
    {"quz", "Quechua", "Runasimi", "pe"},
    {"ro", "Romanian", "Română", "ro"},
    {"ru", "Russian", "Русский", "ru"},
    {"si", "Sinhala", "සිංහල", "lk"},
    {"sk", "Slovak", "Slovenčina", "sk"},
    {"sl", "Slovenian", "Slovenščina", "si"},
    {"sq", "Albanian", "Shqip", "al"},
    {"sr", "Serbian (Cyrillic)", "Српски (ћирилица)", "rs"},
    {"sr-latn", "Serbian (Latin)", "Srpski (latinica)", "rs"},
    {"sv", "Swedish", "Svenska", "se"},
    {"ta", "Tamil", "தமிழ்", "in"},
    {"te", "Telugu", "తెలుగు", "in"},
    {"th", "Thai", "ไทย", "th"},
    {"tr", "Turkish", "Türkçe", "tr"},
    {"tt", "Tatar", "Татар", "ru"},
    {"ug", "Uyghur", "ئۇيغۇرچە", "cn"},
    {"uk", "Ukrainian", "Українська", "ua"},
    {"ur", "Urdu", "اردو", "pk"},
    {"uz", "Uzbek", "Oʻzbek", "uz"},
    {"vi", "Vietnamese", "Tiếng Việt", "vn"},
    {"zh-hans", "Chinese (Simplified)", "简体中文", "cn"},
    {"zh-hant", "Chinese (Traditional)", "繁體中文", "tw"},
}};

// Sizes can be compared first because folding ASCII letters does not change the number of bytes.
bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::ascii_lower(a[i]) != platform::ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

std::span<const LanguageRow, kLanguageRowCount> language_rows() {
    return kRows;
}

// Null when no row matches, which includes an empty code. "PT-BR" finds "pt-br", but "pt_BR" does
// not, as "_" is not taken for "-".
const LanguageRow* find_language(std::string_view code) {
    for (const LanguageRow& row : kRows)
        if (equal_folded(row.code, code)) return &row;
    return nullptr;
}

const LanguageRow* find_language_or_variant(std::string_view code) {
    if (const LanguageRow* row = find_language(code)) return row;
    // The code is lowered here because starts_with does not fold case. The added "-" makes the
    // match end at a whole subtag: "ch" becomes "ch-" and so does not find "chr".
    const std::string prefix = platform::to_ascii_lower(code) + "-";
    for (const LanguageRow& row : kRows)
        if (row.code.starts_with(prefix)) return &row;
    return nullptr;
}

std::string primary_language_subtag(std::string_view code) {
    // Without a separator find_first_of gives npos and substr takes the whole code. "pt_BR" gives
    // "pt".
    return platform::to_ascii_lower(code.substr(0, code.find_first_of("-_")));
}

std::string language_english_name(std::string_view code) {
    // The region plays no part in the result: "de-AT" is looked up as "de" and gives "German", and
    // "fr-ca" gives "French (France)". When nothing is found the caller gets the code back with
    // its case and region unchanged.
    const LanguageRow* row = find_language_or_variant(primary_language_subtag(code));
    return row ? std::string(row->english_name) : std::string(code);
}

}  // namespace kzo::i18n
