/*
 * Expands an outside language tag into candidate codes, picks the first that the table offers, and
 * tells a tag's writing direction. Names from the environment are normalised, then each goes
 * through `negotiate_language`, which builds the candidates and matches them in order; English is
 * the result when no preference fits. The region table serves both matching and direction, so a
 * changed row affects both. The last direction answer is kept per thread, and the system language
 * for the whole process.
 */
#include "i18n/negotiation.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

struct RegionScript {
    std::string_view language;
    std::string_view regions;  // space-separated
    std::string_view script;
};

// Regions where a language is written in another script than its bare tag suggests. Entries must
// be lower case, as `region_script` lowers its arguments and compares exactly. A language may have
// several rows, but a region belongs in one of them, because the first match wins.
constexpr auto kRegionScripts = std::to_array<RegionScript>({
    {"az", "iq ir", "arab"},
    {"az", "ru", "cyrl"},
    {"ha", "cm sd", "arab"},
    {"kk", "af cn ir mn", "arab"},
    {"ku", "am az ge tm", "cyrl"},
    {"ku", "iq ir lb", "arab"},
    {"ky", "cn", "arab"},
    {"ky", "tr", "latn"},
    {"ms", "cc", "arab"},
    {"pa", "pk", "arab"},
    {"sd", "in", "deva"},
    {"sr", "me ro tr", "latn"},
    {"tg", "pk", "arab"},
    {"ug", "kz mn", "cyrl"},
    {"uz", "af", "arab"},
    {"uz", "cn", "cyrl"},
    {"yue", "cn", "hans"},
    {"zh", "au bn gb gf hk id mo pa pf ph sr th tw us vn", "hant"},
});

struct DefaultScript {
    std::string_view languages;  // space-separated
    std::string_view script;
};

// The script a bare language code stands for. `candidates_of` uses it to keep a reader of one
// script from being given a catalogue in another.
constexpr auto kDefaultScripts = std::to_array<DefaultScript>({
    {"be kk ky mn sr tg", "cyrl"},
    {"zh", "hans"},
    {"az bs ha ku ms uz", "latn"},
    {"ks sd ug", "arab"},
    {"pa", "guru"},
});

// Only a script listed here settles the direction in `read_right_to_left`; an unlisted four-letter
// subtag leaves it to the region and the language.
constexpr auto kKnownScripts = std::to_array<std::string_view>(
    {"hans", "hant", "hani", "jpan", "kore", "arab", "armn", "beng", "cyrl", "deva", "ethi",
     "geor", "grek", "gujr", "guru", "hang", "hebr", "khmr", "knda", "laoo", "latn", "mlym",
     "mong", "mymr", "orya", "sinh", "syrc", "taml", "telu", "thaa", "thai", "tibt"});

// Arabic script, then Hebrew, Syriac and Thaana.
constexpr auto kRightToLeftLanguages = std::to_array<std::string_view>(
    {"ar", "fa", "ks", "ps", "sd", "ug", "ur", "ckb", "he", "yi", "syr", "dv"});

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Compares whole words, so "s" does not match "sd". The last word ends at the end of the list,
// after which `start` is one past the size and the loop stops.
bool in_word_list(std::string_view list, std::string_view word) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(' ', start);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool is_script_subtag(std::string_view s) {
    return s.size() == 4 && std::all_of(s.begin(), s.end(), is_ascii_alpha);
}

std::optional<std::string_view> default_script(std::string_view language) {
    for (const DefaultScript& row : kDefaultScripts) {
        if (in_word_list(row.languages, language)) return row.script;
    }
    return std::nullopt;
}

// Subtags of an already lower-cased tag cut at its character set and modifier.
std::vector<std::string> split_subtags(std::string_view text) {
    std::vector<std::string> subtags;
    std::string current;
    for (char c : text) {
        if (c == '-' || c == '_') {
            if (!current.empty()) subtags.push_back(std::move(current));
            // The string may just have been moved from; clearing it gives it a known state again.
            // Doubled or leading separators yield no empty subtags.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) subtags.push_back(std::move(current));
    return subtags;
}

std::string join(const std::vector<std::string>& subtags, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) out.push_back('-');
        out += subtags[i];
    }
    return out;
}

// Builds the fallback order for lower-case subtags, most specific first. The steps below add or
// remove candidates where plain shortening would lead to the wrong script.
std::vector<std::string> candidates_of(std::vector<std::string> s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    bool explicit_script = s.size() >= 2 && is_script_subtag(s[1]);

    // A region that implies a script puts that script into the tag and starts again; the inserted
    // script makes the second call skip this branch. sr-me gives sr-me, sr-latn-me, sr-latn.
    // Chinese is left out because it has its own step below.
    if (!explicit_script && s[0] != "zh" && s.size() >= 2 && is_region_subtag(s[1])) {
        if (auto script = region_script(s[0], s[1])) {
            out.push_back(join(s, s.size()));
            std::vector<std::string> with_script = s;
            with_script.insert(with_script.begin() + 1, std::string(*script));
            std::vector<std::string> rest = candidates_of(std::move(with_script));
            out.insert(out.end(), rest.begin(), rest.end());
            return out;
        }
    }

    // Drops one subtag at a time from the end, down to the bare language.
    for (std::size_t n = s.size(); n >= 1; --n) out.push_back(join(s, n));

    // When the script asked for is not the language's default, candidates without it are removed,
    // as they would mean the default script. sr-latn-rs keeps sr-latn-rs and sr-latn but loses sr;
    // sr-cyrl-rs keeps sr.
    if (explicit_script && s[0].size() == 2) {
        auto fallback = default_script(s[0]);
        if (fallback && *fallback != s[1]) {
            const std::string& script = s[1];
            std::erase_if(out, [&](const std::string& candidate) {
                std::vector<std::string> parts = split_subtags(candidate);
                return std::find(parts.begin(), parts.end(), script) == parts.end();
            });
        }
    }

    // Chinese without a script gets one from its region, simplified unless a region says
    // traditional. It goes just before the bare code: zh-sg gives zh-sg, zh-hans, zh, and zh alone
    // gives zh-hans, zh.
    if (s[0] == "zh" &&
        std::none_of(s.begin(), s.end(), [](const std::string& t) { return t == "hans" || t == "hant"; })) {
        bool traditional = std::any_of(s.begin() + 1, s.end(), [](const std::string& t) {
            auto script = region_script("zh", t);
            return script && *script == "hant";
        });
        std::string chosen = traditional ? "zh-hant" : "zh-hans";
        auto at = out.size() <= 1 ? out.begin() : out.end() - 1;
        out.insert(at, std::move(chosen));
    }

    // Brazilian Portuguese is the last resort for other Portuguese tags: pt-pt gives pt-pt, pt,
    // pt-br.
    if (s[0] == "pt" && std::find(out.begin(), out.end(), "pt-br") == out.end()) out.push_back("pt-br");
    return out;
}

bool script_is_right_to_left(std::string_view script) {
    return script == "arab" || script == "hebr" || script == "syrc" || script == "thaa";
}

// A locale name with its code set and modifier removed, "_" made "-", and "@latin"/"@cyrillic" kept as the
// script.
std::string normalise_locale_name(std::string_view name) {
    std::string_view modifier;
    if (std::size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (std::size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', '-');
    std::string lowered = ascii_lower(modifier);
    std::string_view script = lowered == "latin" ? "Latn" : lowered == "cyrillic" ? "Cyrl" : "";
    if (!script.empty() && !out.empty()) {
        // The script belongs straight after the language, before any region; without a region it
        // goes at the end, so sr@latin becomes sr-Latn.
        std::size_t dash = out.find('-');
        std::string insert = "-" + std::string(script);
        if (dash == std::string::npos) {
            out += insert;
        } else {
            out.insert(dash, insert);
        }
    }
    return out;
}

}  // namespace

EnvLookup process_environment() {
    return [](const char* name) { return platform::env_var(name); };
}

bool is_region_subtag(std::string_view subtag) {
    if (subtag.size() == 2) return is_ascii_alpha(subtag[0]) && is_ascii_alpha(subtag[1]);
    if (subtag.size() == 3) {
        return std::all_of(subtag.begin(), subtag.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

std::optional<std::string_view> region_script(std::string_view language, std::string_view region) {
    std::string lang = ascii_lower(language);
    std::string reg = ascii_lower(region);
    if (lang.empty() || reg.empty()) return std::nullopt;
    // The result views the table's own literals, so it outlives the local lower-case copies.
    for (const RegionScript& row : kRegionScripts) {
        if (row.language == lang && in_word_list(row.regions, reg)) return row.script;
    }
    return std::nullopt;
}

std::vector<std::string> language_candidates(std::string_view tag) {
    std::string lowered = ascii_lower(tag);
    std::string_view cut = lowered;
    if (std::size_t end = cut.find_first_of(".@"); end != std::string_view::npos) cut = cut.substr(0, end);
    std::vector<std::string> subtags = split_subtags(cut);
    if (subtags.empty()) return {};
    // The modifier was cut off with the character set, so it is read from the full tag. As a
    // script it takes second place, where `candidates_of` looks for one: sr_rs@latin becomes sr,
    // latn, rs. The check for no subtags above keeps the insert position valid.
    if (std::size_t at = lowered.find('@'); at != std::string::npos) {
        std::string_view modifier = std::string_view(lowered).substr(at + 1);
        if (modifier == "cyrillic" || modifier == "latin") {
            subtags.insert(subtags.begin() + 1, modifier == "cyrillic" ? "cyrl" : "latn");
        }
    }
    return candidates_of(std::move(subtags));
}

std::optional<std::size_t> match_language_tag(const LanguageTable& table, std::string_view tag) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!equals_ignoring_case(table[i].code, tag)) continue;
        if (i == kEnglishIndex) return i;
        // The first row with this code decides. A language that is not embedded is refused here,
        // which lets the caller go on to its next candidate.
        if (i == kPseudoIndex || !table[i].embedded) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> negotiate_language(const LanguageTable& table, std::string_view tag) {
    tag = platform::trim_unicode_space(tag);
    if (tag.size() > kMaxLanguageTagBytes) return std::nullopt;
    std::vector<std::string> candidates = language_candidates(tag);
    if (candidates.empty()) return std::nullopt;
    // The first candidate is the tag without its character set, so "C.UTF-8" arrives here as "c".
    if (candidates.front() == "c" || candidates.front() == "posix") return kEnglishIndex;
    for (const std::string& candidate : candidates) {
        if (candidate == kPseudoCode) continue;
        if (auto index = match_language_tag(table, candidate)) return index;
    }
    return std::nullopt;
}

namespace {

// Looks for evidence in order of strength: a script from the modifier or a subtag, then the script
// the region implies, then the language itself. sd alone is right to left, but sd-in is not, since
// the region implies Devanagari.
bool read_right_to_left(std::string_view tag) {
    std::string lowered = ascii_lower(platform::trim_unicode_space(tag));
    std::string script;
    if (std::size_t at = lowered.find('@'); at != std::string::npos) {
        std::string_view modifier = std::string_view(lowered).substr(at + 1);
        if (modifier == "cyrillic") script = "cyrl";
        if (modifier == "latin") script = "latn";
    }
    std::string_view cut = lowered;
    if (std::size_t end = cut.find_first_of(".@"); end != std::string_view::npos) cut = cut.substr(0, end);
    std::vector<std::string> subtags = split_subtags(cut);
    if (subtags.empty()) return false;
    const std::string& language = subtags[0];
    std::string region;
    // The scan ends at the first region. A script already taken from the modifier is not replaced
    // by a subtag.
    for (std::size_t i = 1; i < subtags.size(); ++i) {
        if (script.empty() && is_script_subtag(subtags[i])) {
            script = subtags[i];
        } else if (is_region_subtag(subtags[i])) {
            region = subtags[i];
            break;
        }
    }
    if (std::find(kKnownScripts.begin(), kKnownScripts.end(), script) != kKnownScripts.end()) {
        return script_is_right_to_left(script);
    }
    if (!region.empty()) {
        if (auto implied = region_script(language, region)) return script_is_right_to_left(*implied);
    }
    return std::find(kRightToLeftLanguages.begin(), kRightToLeftLanguages.end(), language) !=
           kRightToLeftLanguages.end();
}

}  // namespace

bool is_right_to_left_tag(std::string_view tag) {
    // The interface's one tag is asked about for every mirrored place of a pass: its answer is kept.
    thread_local std::string last_tag;
    // Being optional, this tells "nothing asked yet" from an answer for the empty tag, which would
    // equal the initial `last_tag`. Thread-local storage avoids a lock.
    thread_local std::optional<bool> last;
    if (last && tag == last_tag) return *last;
    const bool answer = read_right_to_left(tag);
    last_tag.assign(tag);
    last = answer;
    return answer;
}

bool parse_language_tag(const LanguageTable& table, std::size_t count, std::size_t index) {
    // An index at or past `count` is read as English, hence left to right.
    std::string_view code = index < count ? table.code_of(index) : kEnglishCode;
    return is_right_to_left_tag(code);
}

std::vector<std::string> preferred_ui_languages(const EnvLookup& env) {
    std::vector<std::string> names;
    // Empty entries, such as the middle one of "de::fr", are dropped here. Duplicates stay and do
    // no harm, because the first match wins.
    auto add = [&](std::string_view raw) {
        std::string name = normalise_locale_name(platform::trim_unicode_space(raw));
        if (!name.empty()) names.push_back(std::move(name));
    };
    if (auto list = env("LANGUAGE")) {
        std::string_view rest = *list;
        while (true) {
            std::size_t colon = rest.find(':');
            // Without a colon the length is `npos`, which takes the whole remainder as the last
            // entry.
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = env(variable)) add(*value);
    }
    return names;
}

std::size_t system_language_index(const LanguageTable& table, const std::vector<std::string>& preferred) {
    for (const std::string& name : preferred) {
        if (auto index = negotiate_language(table, name)) return *index;
    }
    return kEnglishIndex;
}

std::size_t system_language_index() {
    // The first call uses the process table, so `say_table_notes_on_error_output` has to come
    // before it. Later changes to the environment have no effect on the kept index.
    static const std::size_t index =
        system_language_index(language_table(), preferred_ui_languages(process_environment()));
    return index;
}

}  // namespace kzo::i18n
