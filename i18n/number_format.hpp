#pragma once
// The number format of the active interface language: the locale's CLDR decimal data (through ICU) with the
// user's decimal and grouping characters put in where they apply, and the percent sign's place.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/regional_settings.hpp"

namespace kzo::i18n {

struct NumberData;  // the locale's formatters, opaque

struct NumberFormat {
    std::string locale_tag;                  // the tag it was built for
    std::shared_ptr<const NumberData> data;  // null: the locale had no data
    std::optional<std::string> decimal_override;
    // Replaces every grouping separator; the empty text means no grouping.
    std::optional<std::string> group_override;
    std::string percent_prefix;
    std::string percent_suffix = "%";
    // The locale's own separators and digits, from its format of -1234567.5.
    std::string locale_decimal;
    std::string locale_grouping;
    bool latin_digits = true;
};

// A format for the settings' locale tag ("-u-nu-" picks the numbering system; an unparsable tag uses the
// root locale). The settings' separators apply only to locales that write Latin digits; when the two would
// be the same character, grouping is dropped or the two trade places.
NumberFormat build_number_format(const LocaleSettings& settings);

// n as the locale writes it, grouped as its data says.
std::string format_integer(const NumberFormat& format, std::uint64_t n);
// x with exactly d fraction digits (the exact binary value rounded, ties to even; zeros kept), d at most 20.
// Infinities and NaN give "-∞", "∞" and "NaN".
std::string format_fixed(const NumberFormat& format, double x, int d);

struct PercentAffixes {
    std::string prefix;
    std::string suffix;
};
// The percent sign's texts for a locale tag: its own row, else the row of the tag cut at its last "-", and
// so on; no row: no prefix and "%".
PercentAffixes percent_affixes(std::string_view locale_tag, bool latin_digits);

// A fraction as a percentage in the interface language, with exactly `decimals` fraction digits (at most
// 20): in English fraction × 100 in ASCII digits with "." and no grouping, then "%" (0.5 → "50%"); in the
// other languages in the current format's digits and separators between its percent prefix and suffix.
// Infinities and NaN give "∞", "-∞" and "NaN" in the same place (English too: "NaN%").
std::string format_percent(double fraction, unsigned decimals);

// The process's current format: built on first use from the regional settings, replaced when the interface
// language changes. A holder keeps the format it got even when it is replaced.
std::shared_ptr<const NumberFormat> number_formatter();
// Swaps in a new current format (the interface language changed).
void replace_number_format(std::shared_ptr<const NumberFormat> format);
// The next format is made from `settings` when first asked for: a program that formats no number (a
// console command's usage answer) does not pay for making one.
void use_number_format_of(LocaleSettings settings);

}  // namespace kzo::i18n
