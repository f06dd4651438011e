/*
 * Judges article titles against download rules. rule_matches_title tests the rule's patterns
 * first, then the episodes already done, then the episode ranges, and stops at the first step that
 * settles the answer. Word patterns are compared as lower-cased code points, a rule's expressions
 * run in RE2, and a fixed ICU expression reads the episode out of the title. Faults are returned
 * as the first alternative of a variant, never thrown as exceptions of this code. The state kept
 * between calls is each thread's map of compiled expressions and the one episode pattern.
 */
#include "app/core/view/torrents/rss_match.hpp"

#include <re2/re2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// The compiled form is held to 1 MiB by the engine; the text is held to a size that can fit in it.
constexpr std::size_t kCompiledLimit = 1048576;
// 65536 bytes, checked before RE2 is given the text.
constexpr std::size_t kPatternLimit = kCompiledLimit / 16;

// Gives whole code points, so that "?" takes one character even where UTF-16 needs two units.
// Title and pattern both pass through here, which keeps their case rules the same.
std::u32string lowered(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower();
    std::u32string out;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

bool is_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// The whole trimmed text must be digits after at most one "+". A minus sign, trailing text or a
// value above 4294967295 gives nullopt.
std::optional<std::uint32_t> number(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether `word` matches the start of `text` from `at`; "*" takes any run, "?" one character. The last
// star is the only one ever gone back to, so the time is bounded by the text's length times the word's.
bool wildcard_at(const std::u32string& text, std::size_t at, std::u32string_view word) {
    std::size_t w = 0, t = at;
    std::size_t star = std::u32string_view::npos, star_text = 0;
    while (w < word.size()) {
        if (word[w] == U'*') {
            star = w++;
            star_text = t;
        } else if (t < text.size() && (word[w] == U'?' || word[w] == text[t])) {
            ++w;
            ++t;
        } else if (star != std::u32string_view::npos && star_text < text.size()) {
            // Tries again just after the star, which now takes one character more. For "*b?" on
            // "abc" the star first takes nothing, fails on "a", then takes it, and "b?" matches
            // "bc".
            w = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Only the word has to be used up; text left after it doesn't matter.
    return true;
}

bool word_found(const std::u32string& title, const std::u32string& word) {
    if (word.find_first_of(U"*?") == std::u32string::npos) return title.find(word) != std::u32string::npos;
    // A word found at some start is a word that matches, behind a leading star, from the first one.
    if (word.front() != U'*') return wildcard_at(title, 0, U"*" + word);
    return wildcard_at(title, 0, word);
}

// "|" parts alternatives and white space parts words. One alternative is enough, but each of its
// words must be found, in whatever order and also inside longer words. The title must come already
// lowered.
bool words_match(std::string_view pattern, const std::u32string& title) {
    const std::u32string text = lowered(pattern);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t bar = text.find(U'|', start);
        const std::u32string alternative =
            text.substr(start, bar == std::u32string::npos ? bar : bar - start);
        // One past the size ends the loop, while a start equal to the size still reads the empty
        // piece after a final "|".
        start = bar == std::u32string::npos ? text.size() + 1 : bar + 1;
        std::vector<std::u32string> words;
        std::u32string word;
        // The added space closes the last word.
        for (char32_t c : alternative + U' ') {
            if (!is_space(c)) {
                word.push_back(c);
            } else if (!word.empty()) {
                words.push_back(std::exchange(word, {}));
            }
        }
        // all_of holds for an empty list, so without the first test a pattern such as "a|" would
        // take every title.
        if (!words.empty() && std::ranges::all_of(words, [&](const auto& w) { return word_found(title, w); }))
            return true;
    }
    return false;
}

// Failures are kept as well, so a faulty expression is not compiled again for each title.
struct Compiled {
    std::shared_ptr<const RE2> expression;  // null when it did not compile
    std::string error;
};

// The compiled expression of a text, made once and kept per thread (a few dozen at most: rules are few).
const Compiled& compiled_expression(std::string_view pattern, bool case_sensitive) {
    constexpr std::size_t kKept = 64;
    thread_local std::map<std::pair<std::string, bool>, Compiled> kept;
    auto key = std::pair{std::string(pattern), case_sensitive};
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    // Drops the whole map once 64 entries are held, which ends the life of references returned
    // earlier. A caller must be done with one result before it asks for another.
    if (kept.size() >= kKept) kept.clear();
    Compiled made;
    if (pattern.size() > kPatternLimit) {
        made.error = "the regular expression is too large";
    } else {
        RE2::Options options;
        options.set_case_sensitive(case_sensitive);
        options.set_log_errors(false);
        options.set_max_mem(kCompiledLimit);
        auto expression = std::make_shared<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
        if (expression->ok())
            made.expression = std::move(expression);
        else
            made.error = expression->error();
    }
    return kept.emplace(std::move(key), std::move(made)).first->second;
}

// Whether the expression finds a match, or the engine's text of the fault. The engine runs in time linear
// in the title, so no pattern from a feed rule can hold the loop.
std::variant<std::string, bool> regex_finds(std::string_view pattern, std::string_view title) {
    // Always without regard to case. The match may lie anywhere in the title unless the expression
    // anchors itself.
    const Compiled& compiled = compiled_expression(pattern, false);
    if (!compiled.expression) return compiled.error;
    return RE2::PartialMatch(re2::StringPiece(title.data(), title.size()), *compiled.expression);
}

// Groups 1 and 2 hold season and episode of the "S01E02" form, groups 3 and 4 those of "1x02";
// title_episode relies on these numbers. The word boundaries and digit limits keep "1920x1080"
// from being read as an episode.
const icu::RegexPattern& episode_pattern() {
    // A constant compiled once.
    static const std::unique_ptr<const icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        return std::unique_ptr<const icu::RegexPattern>(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(
                "(?i)(?:\\bS(\\d{1,4})[ ._-]?E(\\d{1,4})|\\b(\\d{1,2})x(\\d{1,3})\\b)"),
            0, where, status));
    }();
    return *pattern;
}

std::variant<MatchFailure, bool> pattern_test(const model::RssRule& rule, std::string_view title) {
    const std::string_view must = platform::trim_unicode_space(rule.must);
    const std::string_view must_not = platform::trim_unicode_space(rule.must_not);
    if (rule.regex) {
        // The starting values stand for empty texts: an empty must accepts the title and an empty
        // must_not excludes nothing.
        std::variant<std::string, bool> m = true, n = false;
        if (!must.empty()) m = regex_finds(must, title);
        if (auto* e = std::get_if<std::string>(&m)) return MatchFailure{MatchFailure::Kind::Pattern, *e};
        // Run even when must found nothing, so a fault in must_not is reported for such a title
        // too.
        if (!must_not.empty()) n = regex_finds(must_not, title);
        if (auto* e = std::get_if<std::string>(&n)) return MatchFailure{MatchFailure::Kind::Pattern, *e};
        return std::get<bool>(m) && !std::get<bool>(n);
    }
    const std::u32string lower = lowered(title);
    const bool m = must.empty() || words_match(must, lower);
    // Here n means "not excluded", the reverse of its sense in the branch above.
    const bool n = must_not.empty() || !words_match(must_not, lower);
    return m && n;
}

}  // namespace

// Numbers are written without leading zeros, so "S01E02" and "1x02" both give "S1E2" and count as
// the same episode in a rule's done list.
std::string episode_key(std::uint32_t season, std::uint32_t episode) {
    return "S" + std::to_string(season) + "E" + std::to_string(episode);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> title_episode(std::string_view title) {
    UErrorCode status = U_ZERO_ERROR;
    // Kept in a named variable because the matcher refers to the string and doesn't copy it.
    const icu::UnicodeString subject =
        icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(episode_pattern().matcher(subject, status));
    if (U_FAILURE(status) || !matcher->find(status)) return std::nullopt;
    const auto group = [&](int g) -> std::optional<std::uint32_t> {
        UErrorCode s = U_ZERO_ERROR;
        // A group of the form that did not match starts at -1.
        if (matcher->start(g, s) < 0 || U_FAILURE(s)) return std::nullopt;
        std::string text;
        matcher->group(g, s).toUTF8String(text);
        // ICU's \d also takes digits outside ASCII, which number refuses, so such a title names no
        // episode.
        return U_FAILURE(s) ? std::nullopt : number(text);
    };
    if (auto s = group(1), e = group(2); s && e) return std::pair{*s, *e};
    if (auto s = group(3), e = group(4); s && e) return std::pair{*s, *e};
    return std::nullopt;
}

// Parses items parted by ";". "1x5-8" is episodes 5 to 8 of season 1, "2x1-" is open from there
// on, and a bare "3" is read as "3x1-". Empty items are skipped, but one bad item fails the whole
// text.
std::variant<std::string, std::vector<EpisodeRange>> episode_ranges(std::string_view text) {
    std::vector<EpisodeRange> ranges;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t semi = text.find(';', start);
        const std::string_view item = platform::trim_unicode_space(
            text.substr(start, semi == std::string_view::npos ? text.npos : semi - start));
        start = semi == std::string_view::npos ? text.size() + 1 : semi + 1;
        if (item.empty()) continue;
        const std::string failure = "not an episode filter: " + std::string(item);
        const std::size_t x = item.find_first_of("xX");
        // With no "x" the position is npos and the whole item is the season.
        auto season = number(item.substr(0, x));
        const std::string_view episodes =
            x == std::string_view::npos ? "1-" : platform::trim_unicode_space(item.substr(x + 1));
        if (!season) return failure;
        EpisodeRange range{true, *season, 0, 0};
        const std::size_t dash = episodes.find('-');
        // "1x" and "1x-5" both leave this text empty and so fail.
        auto first = number(episodes.substr(0, dash));
        if (!first) return failure;
        range.start = range.end = *first;
        if (dash != std::string_view::npos) {
            const std::string_view after = platform::trim_unicode_space(episodes.substr(dash + 1));
            if (after.empty()) {
                range.closed = false;
                range.end = 0;  // unused for an open range
            } else {
                auto last = number(after);
                // A range must not run backwards: "1x8-5" is refused, "1x5-5" is one episode.
                if (!last || *last < *first) return failure;
                range.end = *last;
            }
        }
        ranges.push_back(range);
    }
    return ranges;
}

std::variant<MatchFailure, bool> rule_matches_title(const model::RssRule& rule, std::string_view title) {
    auto passed = pattern_test(rule, title);
    // Hands back a failure as well as a plain no.
    if (!std::holds_alternative<bool>(passed) || !std::get<bool>(passed)) return passed;
    const auto episode = title_episode(title);
    if (episode &&
        std::ranges::find(rule.done, episode_key(episode->first, episode->second)) != rule.done.end())
        return false;
    // With no ranges set, a title that names no episode is taken too.
    if (platform::trim_unicode_space(rule.episodes).empty()) return true;
    // Parsed before the missing episode is looked at, so a faulty range text is reported even for
    // a title without one.
    auto ranges = episode_ranges(rule.episodes);
    if (auto* failure = std::get_if<std::string>(&ranges))
        return MatchFailure{MatchFailure::Kind::Episodes, *failure};
    if (!episode) return false;
    const auto [s, e] = *episode;
    return std::ranges::any_of(std::get<std::vector<EpisodeRange>>(ranges), [&](const EpisodeRange& r) {
        // An open range "2x3-" takes 2x3 and 3x1, since a later season passes whatever its
        // episode, but not 2x2.
        return r.closed ? s == r.season && r.start <= e && e <= r.end
                        : s > r.season || (s == r.season && e >= r.start);
    });
}

// An empty list means every feed.
bool rule_watches_feed(const std::vector<std::uint64_t>& feeds, std::uint64_t id) {
    return feeds.empty() || std::ranges::find(feeds, id) != feeds.end();
}

// A title of white space alone counts as missing, and the URL takes its place.
std::string feed_display_name(const model::Feed& feed) {
    const std::string_view title = platform::trim_unicode_space(feed.title);
    return title.empty() ? feed.url : std::string(title);
}

}  // namespace kzo::app
