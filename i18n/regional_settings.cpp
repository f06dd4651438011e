/*
 * Builds a normalised locale tag and the user's separator characters from what the environment and
 * the C library report. read_regional_facts does the system reads, and regional_settings_from
 * turns its plain data into settings, so that second step works on any hand-made facts. The tag
 * comes from locale_settings_from_name, which cuts the name into modifier, code set and subtags,
 * collects them in a NameParts and applies the keywords last. The string views used on the way
 * point into the caller's name, while NameParts holds its own strings.
 */
#include "i18n/regional_settings.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

// Counted in characters, not bytes, and applied before the modifier is split off, so a modifier
// beyond this point is lost too.
constexpr std::size_t kMaxNameCharacters = 64;
const LocaleSettings kEnglishUs{"en-US", std::nullopt, std::nullopt};

// ASCII only and independent of the process's C locale: the bytes of a non-ASCII letter count as
// neither letter nor digit.
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string uppered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

// True for empty text, as are the two helpers below, so callers test the length as well.
bool all_alpha(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_alpha);
}
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_digit);
}
bool all_alnum(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_alpha(c) || is_digit(c); });
}

// Expects the code set to be cut off already: "C.UTF-8" matches only once it has become "C".
bool is_c_locale(std::string_view name) {
    std::string base = lowered(name);
    return base == "c" || base == "posix";
}

// Steps by whole code points, so the cut does not land inside a multi-byte character.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        pos += platform::next_code_point(text, pos).length;
    return text.substr(0, pos);
}

// Gives at least one part, even for empty text, which is what makes subtags[0] valid for an empty
// name. Neighbouring separators give empty parts. The views share the lifetime of text.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The end counts as a separator, and testing it first keeps text[i] in range.
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The part before the modifier with its code set dropped.
std::string_view locale_base(std::string_view name) {
    name = name.substr(0, name.find('@'));
    return name.substr(0, name.find('.'));
}

// What a locale name says, before the keywords are applied.
struct NameParts {
    std::string script;
    std::string region;
    // Lower-cased, in reading order: those of the "u" extension come before those of the modifier,
    // which matters because the last valid one wins.
    std::vector<std::pair<std::string, std::string>> keywords;
};

// The key-value pairs of a "u" extension that starts after subtags[from].
void read_unicode_keywords(const std::vector<std::string_view>& subtags, std::size_t from, NameParts& parts) {
    for (std::size_t j = from + 1; j < subtags.size();) {
        std::string_view key = subtags[j];
        // A single character starts another extension, whose subtags are not keywords.
        if (key.size() == 1) break;
        if (key.size() == 2) {
            bool has_value =
                j + 1 < subtags.size() && subtags[j + 1].size() >= 3 && subtags[j + 1].size() <= 8;
            // Only the first value subtag is kept: in "ca-islamic-civil-nu-arab", "civil" is
            // stepped over and "nu" is still found. A key directly followed by another two-letter
            // key has no value and is skipped.
            if (has_value) {
                parts.keywords.emplace_back(lowered(key), lowered(subtags[j + 1]));
                j += 2;
                continue;
            }
        }
        ++j;
    }
}

// The script and region among the subtags after the language, up to the first extension.
void read_subtags(const std::vector<std::string_view>& subtags, NameParts& parts) {
    bool region_found = false;
    for (std::size_t i = 1; i < subtags.size(); ++i) {
        std::string_view t = subtags[i];
        if (t.empty()) continue;
        // Whatever the extension is, the scan ends here, so the "us" in "en-x-us" is not taken for
        // a region.
        if (t.size() == 1) {
            if (lower(t[0]) == 'u') read_unicode_keywords(subtags, i, parts);
            break;
        }
        // Skips instead of stopping, because a "u" extension may still follow the region.
        if (region_found) continue;
        // Shape alone decides: four letters are a script, two letters or three digits a region
        // ("419" in "es-419"). Anything else, such as "valencia", is ignored.
        if (t.size() == 4 && all_alpha(t)) {
            if (parts.script.empty()) {
                parts.script = lowered(t);
                parts.script[0] = upper(parts.script[0]);
            }
        } else if ((t.size() == 2 && all_alpha(t)) || (t.size() == 3 && all_digits(t))) {
            parts.region = uppered(t);
            region_found = true;
        }
    }
}

// A POSIX modifier: keywords as key=value, or a script by its name.
void read_modifier(std::string_view modifier, NameParts& parts) {
    for (std::string_view piece : split_any(modifier, ";")) {
        if (piece.empty()) continue;
        if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            parts.keywords.emplace_back(lowered(piece.substr(0, eq)), lowered(piece.substr(eq + 1)));
        } else if (lowered(piece) == "latin") {
            // Replaces a script read from the subtags, since the modifier is read after them.
            parts.script = "Latn";
        } else if (lowered(piece) == "cyrillic") {
            parts.script = "Cyrl";
        }
    }
}

// The numbering system the keywords name (none when empty); a region keyword replaces the region.
std::string apply_keywords(NameParts& parts) {
    std::string numbering;
    // A later valid value replaces an earlier one; an invalid one leaves it alone.
    for (const auto& [key, value] : parts.keywords) {
        if ((key == "nu" || key == "numbers") && value.size() >= 3 && value.size() <= 8 && all_alnum(value)) {
            // "rg" carries a region padded with "zzzz": "en-US-u-rg-gbzzzz" ends up as "en-GB".
            numbering = value;
        } else if (key == "rg" && value.size() == 6 && all_alpha(value.substr(0, 2)) &&
                   value.substr(2) == "zzzz") {
            parts.region = uppered(value.substr(0, 2));
        }
    }
    return numbering;
}

}  // namespace

LocaleSettings locale_settings_from_name(std::string_view name) {
    name = first_characters(name, kMaxNameCharacters);
    std::string_view modifier;
    // The modifier goes first, then the code set: "sr_RS.UTF-8@latin" gives "latin" and "sr_RS",
    // and in the end "sr-Latn-RS".
    if (std::size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    if (is_c_locale(name)) return kEnglishUs;

    std::vector<std::string_view> subtags = split_any(name, "-_");
    std::string_view first = subtags[0];
    if (first.size() < 2 || first.size() > 3 || !all_alpha(first)) return kEnglishUs;
    std::string language = lowered(first);

    NameParts parts;
    read_subtags(subtags, parts);
    read_modifier(modifier, parts);
    std::string numbering = apply_keywords(parts);
    // Runs after the keywords, so a region from "rg" is kept and only a bare "en" becomes "en-US".
    if (language == "en" && parts.region.empty()) parts.region = "US";

    LocaleSettings settings;
    settings.locale_tag = language;
    if (!parts.script.empty()) settings.locale_tag += "-" + parts.script;
    if (!parts.region.empty()) settings.locale_tag += "-" + parts.region;
    if (!numbering.empty()) settings.locale_tag += "-u-nu-" + numbering;
    return settings;
}

RegionalFacts read_regional_facts(const EnvLookup& env) {
    RegionalFacts facts;
    // The first non-empty variable decides even when it is "C"; the interface languages are then
    // not asked.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        auto value = env(variable);
        if (value && !value->empty()) {
            facts.locale_name = *value;
            break;
        }
    }
    if (facts.locale_name.empty()) {
        std::vector<std::string> preferred = preferred_ui_languages(env);
        if (!preferred.empty()) facts.locale_name = preferred.front();
        return facts;
    }
    if (is_c_locale(locale_base(facts.locale_name))) return facts;

    locale_t locale = ::newlocale(LC_NUMERIC_MASK, facts.locale_name.c_str(), static_cast<locale_t>(nullptr));
    // The name stays in the facts, so a locale that is not installed still yields its tag.
    if (locale == static_cast<locale_t>(nullptr)) return facts;
    auto item = [&](nl_item what) -> std::optional<std::string> {
        const char* text = ::nl_langinfo_l(what, locale);
        // The text comes in the locale's own encoding; a lone 0xA0 byte from a Latin-1 locale, for
        // instance, is dropped here.
        if (text == nullptr || !platform::is_valid_utf8(text)) return std::nullopt;
        return std::string(text);
    };
    facts.separators_read = true;
    // Both items are copied into strings before freelocale, after which the library's pointers may
    // no longer be used.
    facts.decimal_point = item(RADIXCHAR);
    facts.thousands_separator = item(THOUSEP);
    ::freelocale(locale);
    return facts;
}

LocaleSettings regional_settings_from(const RegionalFacts& facts) {
    LocaleSettings settings = locale_settings_from_name(facts.locale_name);
    if (!facts.separators_read) return settings;
    if (facts.decimal_point && platform::is_single_character(*facts.decimal_point))
        settings.decimal = facts.decimal_point;
    if (facts.thousands_separator) {
        if (facts.thousands_separator->empty()) {
            // A set but empty text means "no grouping", which differs from leaving the field
            // unset.
            settings.grouping = std::string();
        } else if (platform::is_single_character(*facts.thousands_separator)) {
            settings.grouping = facts.thousands_separator;
        }
    }
    return settings;
}

LocaleSettings read_regional_settings() {
    // Initialised once, even when several threads make the first call together; each caller gets a
    // copy.
    static const LocaleSettings settings = regional_settings_from(read_regional_facts(process_environment()));
    return settings;
}

}  // namespace kzo::i18n
