// The ICU side of the number format and the plural rules: every call into ICU's formatting library.
#include "i18n/icu_formatting.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kzo::i18n {

namespace icu_number = icu::number;

// Formatters for integers and for 0 to kCachedFractions fraction digits, built once per format.
struct NumberData {
    static constexpr int kCachedFractions = 6;
    icu_number::LocalizedNumberFormatter integer;
    // fixed[d] is the formatter for d fraction digits, hence kCachedFractions + 1 = 7 places for 0
    // to 6. A larger d gets a formatter built for that one call in fixed().
    std::array<icu_number::LocalizedNumberFormatter, kCachedFractions + 1> fixed;
};

namespace {

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A separator's place in the formatted text, in UTF-16 units, with limit exclusive.
struct Span {
    int32_t start;
    int32_t limit;
    bool decimal;
};

// The formatted text with the separators replaced as the overrides say.
std::optional<std::string> render(const icu_number::FormattedNumber& formatted, SeparatorOverrides with) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::nullopt;
    // An override counts only when the pointer is set and its optional holds a value. An empty
    // string is a value too and takes the separator out.
    const bool decimal = with.decimal != nullptr && with.decimal->has_value();
    const bool grouping = with.grouping != nullptr && with.grouping->has_value();
    if (!decimal && !grouping) return to_utf8(text);

    std::vector<Span> spans;
    icu::ConstrainedFieldPosition position;
    position.constrainCategory(UFIELD_CATEGORY_NUMBER);
    while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
        int32_t field = position.getField();
        if (field == UNUM_GROUPING_SEPARATOR_FIELD && grouping) {
            spans.push_back({position.getStart(), position.getLimit(), false});
        } else if (field == UNUM_DECIMAL_SEPARATOR_FIELD && decimal) {
            spans.push_back({position.getStart(), position.getLimit(), true});
        }
    }
    // The copy below goes once from left to right, so the spans must be in order of their start.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::string out;
    int32_t at = 0;
    for (const Span& span : spans) {
        // A span that starts inside one already replaced is passed over, since the text before it
        // has been dealt with.
        if (span.start < at) continue;
        out += to_utf8(text.tempSubStringBetween(at, span.start));
        // Both dereferences hold because a span is recorded only when its override has a value.
        // With "1,234.5", grouping "." and decimal ",", the spans [1,2) and [5,6) give "1.234,5".
        out += span.decimal ? **with.decimal : **with.grouping;
        at = span.limit;
    }
    out += to_utf8(text.tempSubStringBetween(at));
    return out;
}

// Learns the locale's symbols by formatting one number and asking ICU where its fields lie. In
// English the text is "-1,234,567.5": the integer field is [1,10) and the groups are [2,3) and
// [6,7), so the digits come out as "1234567" without the minus sign. A failed format leaves the
// strings empty.
NumberSample read_sample(const icu_number::LocalizedNumberFormatter& formatter) {
    NumberSample facts;
    UErrorCode status = U_ZERO_ERROR;
    icu_number::FormattedNumber formatted = formatter.formatDecimal("-1234567.5", status);
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return facts;
    icu::ConstrainedFieldPosition position;
    position.constrainCategory(UFIELD_CATEGORY_NUMBER);
    std::vector<std::pair<int32_t, int32_t>> groups;
    std::pair<int32_t, int32_t> integer{0, 0};
    while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
        icu::UnicodeString piece = text.tempSubStringBetween(position.getStart(), position.getLimit());
        switch (position.getField()) {
            case UNUM_GROUPING_SEPARATOR_FIELD:
                if (facts.grouping.empty()) facts.grouping = to_utf8(piece);
                groups.emplace_back(position.getStart(), position.getLimit());
                break;
            case UNUM_DECIMAL_SEPARATOR_FIELD:
                facts.decimal = to_utf8(piece);
                break;
            case UNUM_INTEGER_FIELD:
                integer = {position.getStart(), position.getLimit()};
                break;
            default:
                break;
        }
    }
    icu::UnicodeString digits;
    // Joins the pieces of the integer field that lie between the separators. Without grouping the
    // loop adds nothing and the whole field is taken after it.
    int32_t at = integer.first;
    for (const auto& [start, limit] : groups) {
        if (start < at || start > integer.second) continue;
        digits += text.tempSubStringBetween(at, start);
        at = limit;
    }
    digits += text.tempSubStringBetween(at, integer.second);
    facts.integer_digits = to_utf8(digits);
    return facts;
}

std::shared_ptr<const NumberData> make_numbers(const std::string& locale_tag, NumberSample& sample) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(locale_tag, status);
    if (U_FAILURE(status) || locale.isBogus()) locale = icu::Locale::getRoot();
    auto data = std::make_shared<NumberData>();
    data->integer = icu_number::NumberFormatter::withLocale(locale).roundingMode(UNUM_ROUND_HALFEVEN);
    // Derived from the integer formatter, so they keep its locale and its rounding of halves to
    // the even digit: 2.5 with d = 0 gives 2.
    for (int d = 0; d <= NumberData::kCachedFractions; ++d)
        data->fixed[static_cast<std::size_t>(d)] =
            data->integer.precision(icu_number::Precision::fixedFraction(d));
    // Read from the formatter without a fixed precision: fixed[0] would round the .5 away and show
    // no decimal separator.
    sample = read_sample(data->integer);
    return data;
}

std::optional<std::string> integer(const NumberData& data, std::uint64_t n, SeparatorOverrides with) {
    UErrorCode status = U_ZERO_ERROR;
    // formatInt takes a signed 64-bit value, so a larger n, from 9223372036854775808 on, goes in
    // as decimal text instead of turning negative.
    icu_number::FormattedNumber formatted = n <= static_cast<std::uint64_t>(INT64_MAX)
                                                ? data.integer.formatInt(static_cast<int64_t>(n), status)
                                                : data.integer.formatDecimal(std::to_string(n), status);
    if (U_FAILURE(status)) return std::nullopt;
    return render(formatted, with);
}

// The number travels as decimal text, so no conversion to double can change its digits. d must be
// 0 or more, since it indexes the array; "1.5" with d = 2 is laid out as "1.50" in English.
std::optional<std::string> fixed(const NumberData& data, const std::string& digits, int d,
                                 SeparatorOverrides with) {
    UErrorCode status = U_ZERO_ERROR;
    icu_number::FormattedNumber formatted =
        d <= NumberData::kCachedFractions
            ? data.fixed[static_cast<std::size_t>(d)].formatDecimal(digits, status)
            : data.integer.precision(icu_number::Precision::fixedFraction(d)).formatDecimal(digits, status);
    if (U_FAILURE(status)) return std::nullopt;
    return render(formatted, with);
}

std::set<std::string> plural_languages() {
    // Both go in first, so they are there even when ICU gives no list.
    std::set<std::string> out{"und", "root"};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
    if (U_FAILURE(status) || !ids) return out;
    while (const char* id = ids->next(nullptr, status)) {
        if (U_FAILURE(status)) break;
        // Only the language part is kept, so "pt" and "pt_PT" become one entry of the set.
        out.insert(ascii_lower(icu::Locale(id).getLanguage()));
    }
    return out;
}

std::optional<std::string> plural_rules(const std::string& language, bool portugal) {
    // With portugal set, the language argument is not looked at.
    const icu::Locale locale = portugal ? icu::Locale("pt", "PT") : icu::Locale(language.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status) || !rules) return std::nullopt;
    std::string description;
    rules->getRules().toUTF8String(description);
    return description;
}

}  // namespace

const IcuFormatting& linked_icu_formatting() {
    // The order must be that of the fields in IcuFormatting. Being static, the table can be
    // referred to for the whole run.
    static constexpr IcuFormatting table{make_numbers, integer, fixed, plural_languages, plural_rules};
    return table;
}

}  // namespace kzo::i18n
