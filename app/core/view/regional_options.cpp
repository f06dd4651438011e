/*
 * Builds the sound language choices and their labels, and maps the week start setting to and from
 * its list item. The language list joins fixed codes with the interface language and the stored
 * code, then sorts by English name. In both selections item 0 stands for a stored value that has
 * no item of its own. Codes are compared without regard to ASCII case.
 */
#include "app/core/view/options.hpp"

#include <algorithm>
#include <optional>

#include "i18n/language_names.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return platform::to_ascii_lower(a) == platform::to_ascii_lower(b);
}

// Looks up the primary subtag, so a code with a region sorts with its language. A code without a
// row sorts by its own text.
std::string sort_key(std::string_view code) {
    const i18n::LanguageRow* row = i18n::find_language_or_variant(i18n::primary_language_subtag(code));
    return row != nullptr ? std::string(row->english_name) : std::string(code);
}

// Replaces retired language codes with their current ones. It matches lower case only, so the
// caller lowers the code first.
std::string old_code(std::string c) {
    if (c == "iw") return "he";
    if (c == "in") return "id";
    if (c == "jw") return "jv";
    return c;
}

// The language's own name, and its English name when that differs and the interface is another language;
// none for a code no language has.
std::optional<std::string> plain_label(const std::string& c, std::string_view interface_code) {
    const std::string p = i18n::primary_language_subtag(c);
    std::string native, english;
    // An exact row counts only for a code with a hyphen, where the native name keeps its region to
    // tell variants apart. Other codes use the language's row with the region cut from both names.
    if (const i18n::LanguageRow* exact = i18n::find_language(c);
        exact != nullptr && c.find('-') != std::string::npos) {
        native = exact->native_name;
        english = name_without_region(exact->english_name);
    } else if (const i18n::LanguageRow* row = i18n::find_language_or_variant(p); row != nullptr) {
        native = name_without_region(row->native_name);
        english = name_without_region(row->english_name);
    } else {
        return std::nullopt;
    }
    // The region is cut from the native name for this comparison alone, since the English name has
    // already lost its own.
    if (english == name_without_region(native) || i18n::primary_language_subtag(interface_code) == p)
        return native;
    return native + " \u00B7 " + english;
}

}  // namespace

std::size_t week_start_item(std::uint8_t week_start) {
    // Values other than 1 and 6 share item 0, so the round trip is lossy: 6 becomes item 2 and
    // returns as 6, but 3 becomes item 0 and returns as 0.
    return week_start == 1 ? 1 : week_start == 6 ? 2 : 0;
}

std::uint8_t week_start_of_item(std::size_t item) {
    return item == 1 ? 1 : item == 2 ? 6 : 0;
}

bool valid_language_code(std::string_view code) {
    const std::string_view t = platform::trim_ascii_whitespace(code);
    if (t.empty() || t.size() > 24) return false;
    const bool allowed = std::ranges::all_of(t, [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '-' || ch == '_';
    });
    // "und" and "none" pass the character test but name no language, so they are refused by name.
    return allowed && !same_ignoring_case(t, "und") && !same_ignoring_case(t, "none");
}

std::vector<std::string> sound_language_list(std::string_view interface_code, std::string_view stored) {
    std::vector<std::string> list(kSoundLanguageCodes.begin(), kSoundLanguageCodes.end());
    for (const std::string& candidate : {i18n::primary_language_subtag(interface_code),
                                         std::string(platform::trim_ascii_whitespace(stored))}) {
        // Also drops an empty stored value, which would otherwise become a blank row.
        if (!valid_language_code(candidate)) continue;
        if (std::ranges::none_of(list,
                                 [&](const std::string& c) { return same_ignoring_case(c, candidate); }))
            list.push_back(candidate);
    }
    // Codes of one language have equal keys, and the stable sort keeps them in the order they were
    // added, the fixed ones first.
    std::ranges::stable_sort(list, {}, sort_key);
    return list;
}

std::size_t shown_sound_language(const std::vector<std::string>& list, std::string_view stored) {
    const std::string_view wanted = platform::trim_ascii_whitespace(stored);
    // The result is one above the index in `list`, which leaves 0 free for a stored code that is
    // not listed.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (same_ignoring_case(list[i], wanted)) return i + 1;
    return 0;
}

std::string sound_language_label(std::string_view code, bool original, std::string_view interface_code) {
    const std::string t(platform::trim_ascii_whitespace(code));
    // Order matters: lowering comes before the suffix test and old_code, and the suffix must go
    // before old_code can match. "IW-desc" becomes "iw-desc", then "iw", then "he". `t` keeps the
    // original spelling as the label for an unknown code.
    std::string c = platform::to_ascii_lower(t);
    const bool described = c.size() >= 5 && c.ends_with("-desc");
    if (described) c.resize(c.size() - 5);
    c = old_code(std::move(c));
    std::string label = plain_label(c, interface_code).value_or(t);
    if (described)
        label = i18n::format_named(i18n::translate("{language}, audio description"), {{"language", label}});
    // Applied last, so an original track with audio description gets both remarks, the description
    // first.
    if (original) label = i18n::format_named(i18n::translate("{language}, original"), {{"language", label}});
    return label;
}

std::string name_without_region(std::string_view text) {
    // Cuts at the first " (", so "Português (Brasil)" becomes "Português"; text without one is
    // only trimmed.
    const auto cut = text.find(" (");
    return std::string(
        platform::trim_ascii_whitespace(cut == std::string_view::npos ? text : text.substr(0, cut)));
}

}  // namespace kzo::app
