#pragma once
// Whether a download rule takes an RSS article, from its title alone: words (with "|" alternatives and "*"
// and "?" wildcards) or regular expressions, the rule's episode ranges ("1x2;1x5-8;2x1-"), and each episode
// only once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/rss_store.hpp"

namespace kzo::app {

struct EpisodeRange {
    bool closed = true;  // off: from `start` on, with every later season
    std::uint32_t season = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool operator==(const EpisodeRange&) const = default;
};

// Why a rule cannot judge a title: an expression that does not compile (the engine's text), or an episode
// text that does not parse.
struct MatchFailure {
    enum class Kind : std::uint8_t { Pattern, Episodes };
    Kind kind = Kind::Pattern;
    std::string text;
    bool operator==(const MatchFailure&) const = default;
};

// The failure, or whether the rule takes an article of this title. Expressions are compiled once per text
// and kept per thread, so a preview over many titles compiles each once.
std::variant<MatchFailure, bool> rule_matches_title(const model::RssRule& rule, std::string_view title);
std::variant<std::string, std::vector<EpisodeRange>> episode_ranges(std::string_view text);
// The first "S01E02" or "1x02" the title names.
std::optional<std::pair<std::uint32_t, std::uint32_t>> title_episode(std::string_view title);
// "S1E2".
std::string episode_key(std::uint32_t season, std::uint32_t episode);
bool rule_watches_feed(const std::vector<std::uint64_t>& feeds, std::uint64_t id);
std::string feed_display_name(const model::Feed& feed);

}  // namespace kzo::app
