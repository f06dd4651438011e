/*
 * Finds the sound languages of a video, guesses which is the original, and narrows the quality
 * choices to one of them. The choices are computed from a copy of the video info without the other
 * languages' sound, and then their selectors are rewritten to ask for that language first. The
 * same bracketed language filter is written by one function here and recognised by another, so the
 * two must agree on its form. Conversion requests such as "mp3:192" are not real selectors and
 * carry the filter as a suffix.
 */
#include "tools/video/sound_language.hpp"

#include <algorithm>

#include "platform/text/text.hpp"
#include "tools/helpers/cookie_args.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/codec_ranks.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

// Gathers distinct languages in order of first appearance, audio-only formats before those with
// picture and sound. The comparison is exact, so "en" and "en-US" are two entries. The order
// matters to original_language, which takes the first match.
std::vector<std::string> collected_languages(const VideoInfo& info) {
    std::vector<std::string> languages;
    const auto add = [&](const Format& f) {
        if (f.language && std::ranges::find(languages, *f.language) == languages.end())
            languages.push_back(*f.language);
    };
    for (const Format* f : audio_only_formats(info.formats, true)) add(*f);
    for (const Format& f : info.formats)
        if (f.video && f.audio) add(f);
    return languages;
}

// Gives the language with the highest preference, or nothing when two languages share that top
// value. With en at 10, de at 5 and en again at 10 the answer is en; with en and fr both at 10
// there is none.
std::optional<std::string> by_preference(const VideoInfo& info) {
    std::optional<double> best;
    std::optional<std::string> language;
    bool shared = false;
    for (const Format& f : info.formats) {
        if (!f.audio || !f.language || !f.language_preference) continue;
        const int order = best ? total_order(*f.language_preference, *best) : 1;
        if (order > 0) {
            // A strictly higher value starts afresh, so a tie seen among lower values no longer
            // counts.
            best = f.language_preference;
            language = f.language;
            shared = false;
        } else if (order == 0 && f.language != language) {
            shared = true;
        }
    }
    return shared ? std::nullopt : language;
}

// Tries the clues in turn: the video's own language, first as a whole and then by primary subtag,
// then the formats' preference, then the first requested format that has sound and a language.
std::optional<std::string> original_language(const VideoInfo& info,
                                             const std::vector<std::string>& languages) {
    if (info.language) {
        // Returns the list's spelling, not the video's, because audio_languages marks the original
        // by exact comparison.
        for (const std::string& l : languages)
            if (platform::equal_ignoring_ascii_case(l, *info.language)) return l;
        const std::string primary = primary_language(*info.language);
        for (const std::string& l : languages)
            if (primary_language(l) == primary) return l;
    }
    if (auto preferred = by_preference(info)) return preferred;
    for (const Format& f : info.formats) {
        if (f.audio && f.language &&
            std::ranges::find(info.requested_formats, f.id) != info.requested_formats.end())
            return f.language;
    }
    return std::nullopt;
}

bool is_best_audio(std::string_view head) {
    const std::string_view h = platform::trim_unicode_space(head);
    return h == "ba" || h == "ba*" || h == "bestaudio" || h == "bestaudio*";
}

// Puts the filter straight after each best-audio name, ahead of its other brackets:
// "bv*+ba[acodec^=mp4a]" with "[language=de]" becomes "bv*+ba[language=de][acodec^=mp4a]". Format
// ids, video parts and parts that already filter by language are copied as they are.
std::string rewrite_alternative(std::string_view alternative, std::string_view filter) {
    std::string out;
    bool first = true;
    while (true) {
        const std::size_t plus = alternative.find('+');
        const std::string_view part = alternative.substr(0, plus);
        const std::size_t bracket = part.find('[');
        const std::string_view head = part.substr(0, bracket);
        // substr throws when its start is npos, so a part without a bracket is handled separately.
        const std::string_view rest =
            bracket == std::string_view::npos ? std::string_view() : part.substr(bracket);
        if (!first) out += '+';
        first = false;
        if (is_best_audio(head) && rest.find("[language") == std::string_view::npos) {
            out += std::string(head) + std::string(filter) + std::string(rest);
        } else {
            out += part;
        }
        if (plus == std::string_view::npos) return out;
        alternative.remove_prefix(plus + 1);
    }
}

}  // namespace

std::vector<AudioLanguage> audio_languages(const VideoInfo& info) {
    const std::vector<std::string> languages = collected_languages(info);
    if (languages.size() < 2) return {};
    const std::optional<std::string> original = original_language(info, languages);
    std::vector<AudioLanguage> list;
    // When no original is known the comparison is false for each language, and the list is then
    // ordered by code alone.
    for (const std::string& l : languages) list.push_back(AudioLanguage{l, original == l});
    std::ranges::stable_sort(list, [](const AudioLanguage& a, const AudioLanguage& b) {
        if (a.original != b.original) return a.original;
        return a.language < b.language;
    });
    return list;
}

std::vector<Choice> offered_choices(const VideoInfo& info, bool ffmpeg,
                                    const std::optional<std::string>& language) {
    const std::vector<AudioLanguage> languages = audio_languages(info);
    if (languages.empty()) return add_height_choices(info, ffmpeg);
    auto entry =
        std::ranges::find_if(languages, [&](const AudioLanguage& l) { return l.language == language; });
    // With no language wanted, or one not in the list, the first entry is used: the original if
    // known, otherwise the first by code.
    if (entry == languages.end()) entry = languages.begin();
    const std::optional<std::string> filter = language_filter(entry->language, false);
    if (!filter) return add_height_choices(info, ffmpeg);
    VideoInfo narrowed = info;
    // Silent video formats stay because they can be merged with the chosen sound. Formats with
    // sound but no stated language are removed too, since an absent language differs from the
    // chosen one.
    std::erase_if(narrowed.formats,
                  [&](const Format& f) { return f.audio && f.language != entry->language; });
    std::vector<Choice> choices = add_height_choices(narrowed, ffmpeg);
    for (Choice& choice : choices) {
        choice.selector = with_language_filter(choice.selector, *filter);
        choice.language = entry->language;
    }
    return choices;
}

std::optional<std::string> language_filter(std::string_view code, bool by_prefix) {
    const std::optional<std::string> normal = normalize_language(code);
    if (!normal) return std::nullopt;
    return by_prefix ? "[language^=" + primary_language(*normal) + "]" : "[language=" + *normal + "]";
}

// Each alternative is written with the filter and then as it was, so a missing language falls back
// to the earlier behaviour. "251/ba" with "[language=de]" becomes "251/ba[language=de]/ba"; the
// unchanged "251" is added once. An invalid filter leaves the selector alone.
std::string with_language_filter(std::string_view selector, std::string_view filter) {
    if (!language_filter_code(filter)) return std::string(selector);
    // Only the head is kept, so a filter already on a conversion request is replaced rather than
    // doubled.
    if (auto conversion = split_conversion_selector(selector)) return conversion->first + std::string(filter);
    std::vector<std::string> alternatives;
    const auto put = [&](std::string text) {
        if (std::ranges::find(alternatives, text) == alternatives.end())
            alternatives.push_back(std::move(text));
    };
    while (true) {
        const std::size_t slash = selector.find('/');
        const std::string_view alternative = selector.substr(0, slash);
        put(rewrite_alternative(alternative, filter));
        put(std::string(alternative));
        if (slash == std::string_view::npos) break;
        selector.remove_prefix(slash + 1);
    }
    std::string out;
    for (const std::string& a : alternatives) out += (out.empty() ? "" : "/") + a;
    return out;
}

std::optional<std::string> language_filter_code(std::string_view text) {
    std::size_t from = 0;
    if (text.starts_with("[language^=")) {
        from = 11;
    } else if (text.starts_with("[language=")) {
        from = 10;
    } else {
        return std::nullopt;
    }
    // Requires at least one character between the prefix and the closing bracket. For
    // "[language=en]" the size is 13 and the code starts at 10, leaving 13 - 10 - 1 = 2
    // characters.
    if (!text.ends_with(']') || text.size() < from + 2) return std::nullopt;
    const std::string_view code = text.substr(from, text.size() - from - 1);
    if (!normalize_language(code)) return std::nullopt;
    return std::string(code);
}

// No result means this is not a conversion request; a pair with an empty second part means a
// request without a filter. "mp3:" may be followed by a rate, which is not checked here, but
// "opus:" and "flac:" must stand alone before the bracket. Anything in brackets that is not a
// valid language filter makes the whole text fail.
std::optional<std::pair<std::string, std::optional<std::string>>> split_conversion_selector(
    std::string_view selector) {
    const std::size_t bracket = selector.find('[');
    const std::string_view head = selector.substr(0, bracket);
    if (head.size() < 4) return std::nullopt;
    if (!head.starts_with("mp3:") && head != "opus:" && head != "flac:") return std::nullopt;
    if (bracket == std::string_view::npos) return std::pair{std::string(head), std::optional<std::string>()};
    const std::string_view filter = selector.substr(bracket);
    if (!language_filter_code(filter)) return std::nullopt;
    return std::pair{std::string(head), std::optional<std::string>(filter)};
}

std::vector<std::string> attempt_args(bool without_cookies, const std::vector<std::string>& args) {
    return without_cookies ? without_cookie_args(args) : args;
}

}  // namespace kzo::tools
