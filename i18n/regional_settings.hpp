#pragma once
// The user's regional settings (locale name and chosen decimal and grouping characters) and the normalised
// locale tag of any locale name, the input of the number format.

#include <optional>
#include <string>
#include <string_view>

#include "i18n/negotiation.hpp"

namespace kzo::i18n {

struct LocaleSettings {
    // language[-Script][-REGION][-u-nu-numbering]
    std::string locale_tag;
    // Unset, or one character.
    std::optional<std::string> decimal;
    // Unset; the empty text for no grouping; or one character.
    std::optional<std::string> grouping;

    bool operator==(const LocaleSettings&) const = default;
};

// The tag of a locale name (a BCP 47 tag or a POSIX name such as "sr_RS.UTF-8@latin"); the separators stay
// unset. "C", "POSIX" and names without a usable language give "en-US".
LocaleSettings locale_settings_from_name(std::string_view name);

// What the system says about the user's regional settings.
struct RegionalFacts {
    std::string locale_name;  // empty when there is none
    // True when the separators below are the user's locale's own (the locale could be loaded).
    bool separators_read = false;
    std::optional<std::string> decimal_point;        // as the locale gives it
    std::optional<std::string> thousands_separator;  // as the locale gives it; empty: no grouping
};

// The locale name is the first non-empty of LC_ALL, LC_NUMERIC and LANG, else the first preferred interface
// language, else empty. The separators come from the C library's data for that locale (nl_langinfo) when it
// is installed; the C and POSIX locales count as no choice at all.
RegionalFacts read_regional_facts(const EnvLookup& env);

// The settings the facts give: the name's tag, a decimal character when the locale gives exactly one, a
// grouping character likewise, "no grouping" for an empty separator, unset for anything else.
LocaleSettings regional_settings_from(const RegionalFacts& facts);

// The process's regional settings, read once on first use; later changes take effect at the next start.
LocaleSettings read_regional_settings();

}  // namespace kzo::i18n
