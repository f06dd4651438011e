/*
 * Recognises the JQV lines and turns the counters of each JQVP line into bytes done, speed and a
 * total. apply_progress_line parses the numbers, match_of and follow_stream settle which stream
 * they belong to, and the rest derives a total that keeps the shown fraction from falling. All
 * memory between lines is in the ProgressTally, so the lines of one attempt must go through one
 * tally in order. The expected size and the requested formats are only read here and take effect
 * once the caller has set them.
 */
#include "tools/runs/marker_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

std::string_view trim(std::string_view s) {
    return platform::trim_ascii_whitespace(s);
}

// The whole piece must be a number, so "NA", "12x" and an empty piece give none. Infinity passes
// and is capped by as_count.
std::optional<double> read_number(std::string_view piece) {
    double value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size() || std::isnan(value)) return std::nullopt;
    return value;
}

std::uint64_t as_count(std::optional<double> n) {
    if (!n || *n < 0) return 0;
    // As a double this literal is 2^64. Casting a value that large to 64 bits is undefined, so it
    // is capped first.
    if (*n >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(*n);
}

std::vector<std::string_view> split_plus(std::string_view s) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t plus = s.find('+', start);
        parts.push_back(s.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return parts;
}

// The id must end at a space or at the end of the text: "137 1920x1080" names "137" but not "13".
bool names(std::string_view text, std::string_view id) {
    return text == id || (text.starts_with(id) && text.size() > id.size() && text[id.size()] == ' ');
}

enum class Match { None, Part, Whole };

// For "137+140 1920x1080" the ids "137" and "140" are Part and "137+140" is Whole. A single format
// such as "22 640x360" is Part as well, because the split yields it as the only piece.
Match match_of(const ProgressTally& tally, const std::optional<std::string>& id) {
    if (!id || id->empty() || *id == "NA" || !tally.requested) return Match::None;
    for (std::string_view part : split_plus(*tally.requested))
        if (names(part, *id)) return Match::Part;
    return names(*tally.requested, *id) ? Match::Whole : Match::None;
}

void leave_stream(ProgressTally& t) {
    // The larger count is kept, so a stream of unknown size, or one that outgrew its size, still
    // adds what was fetched.
    t.finished_bytes += std::max(t.current_size, t.current_done);
    t.current_size = 0;
    t.current_done = 0;
    // Without an expected size the fraction was measured against the streams seen so far, and a
    // new stream makes that total grow; with one it stands for the whole run and is kept.
    if (!t.expected_known) t.best_fraction = 0;
}

// The fraction must be above zero, which both callers ensure. For 300 bytes at 0.5 the total is
// 600; the floor of one byte more than done, itself held to the cap, applies when rounding gives
// less.
std::uint64_t at_least_growth(std::uint64_t overall, double fraction, std::uint64_t cap) {
    std::uint64_t shown = as_count(std::round(static_cast<double>(overall) / fraction));
    return std::max(shown, std::min(overall + 1, cap));
}

// Which stream the line is about; a change of stream closes the count of the one before. The done count,
// never below the stream's own earlier count.
std::uint64_t follow_stream(ProgressTally& t, Match match, const std::optional<std::string>& id,
                            std::uint64_t done) {
    if (match != Match::None) {
        if (id == t.current) {
            done = std::max(done, t.current_done);
        } else {
            // So far no line carried an id other than "NA", so those counts are thrown away and
            // not added as a finished stream.
            if (t.only_na) {
                t.finished_bytes = t.current_size = t.current_done = 0;
                t.best_fraction = 0;
            } else if (t.current || t.current_done != 0) {
                leave_stream(t);
            }
            if (match == Match::Whole)
                t.whole_seen = true;
            else
                ++t.streams_begun;
            t.current = id;
            t.only_na = false;
        }
    } else {
        // Without a known id, a falling count is the only sign of a new stream: 900 followed by 10
        // moves the first stream into finished_bytes.
        if (done < t.current_done) leave_stream(t);
        t.only_na = t.only_na && id == "NA";
    }
    return done;
}

}  // namespace

std::optional<MarkerLine> marker_line(std::string_view raw) {
    std::string line = platform::lossy_utf8(raw);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // The length test comes first because line[3] and line[4] are read; "JQVP " alone is valid and
    // has an empty rest.
    if (line.size() < 5 || !line.starts_with("JQV") || line[4] != ' ') return std::nullopt;
    char kind = line[3];
    if (kind != 'P' && kind != 'F' && kind != 'C' && kind != 'Q' && kind != 'M') return std::nullopt;
    return MarkerLine{kind, line.substr(5)};
}

void apply_progress_line(std::string_view rest, ProgressTally& t, VideoProgress& state) {
    std::vector<std::string_view> pieces;
    std::string_view left = trim(rest);
    while (pieces.size() < 4) {
        std::size_t space = left.find(' ');
        if (space == std::string_view::npos) break;
        pieces.push_back(left.substr(0, space));
        left.remove_prefix(space + 1);
    }
    // The fifth piece takes all that is left, so a format text may contain spaces. At least one
    // piece always exists, which numbers[0] relies on.
    pieces.push_back(left);
    std::vector<std::optional<double>> numbers;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, pieces.size()); ++i)
        numbers.push_back(read_number(pieces[i]));
    std::uint64_t done = as_count(numbers[0]);
    bool size_known = false, reached = false;
    std::uint64_t size = 0;
    if (numbers.size() == 2) {
        size_known = numbers[1].has_value();
        size = as_count(numbers[1]);
    } else if (numbers.size() >= 3) {
        size_known = numbers[1] || numbers[2];
        size = as_count(numbers[1] ? numbers[1] : numbers[2]);
        // Set when there is only an estimate and the bytes done have already caught up with it, so
        // it no longer serves as a total.
        reached = !numbers[1] && numbers[2] && as_count(numbers[2]) <= done;
    }
    std::optional<std::string> id;
    if (pieces.size() == 5) id = std::string(trim(pieces[4]));

    Match match = match_of(t, id);
    // Runs before the two counts are overwritten, because closing the previous stream adds up its
    // old size and done count.
    done = follow_stream(t, match, id, done);
    t.current_done = done;
    if (size_known) t.current_size = size;

    std::uint64_t overall = t.finished_bytes + done;
    state.bytes_done = overall;
    state.speed = numbers.size() == 4 && numbers[3] ? std::max(0.0, *numbers[3]) : 0;
    if (t.current_size == 0 && !t.expected_known) {
        state.total.reset();
        return;
    }
    if (reached) {
        if (t.best_fraction > 0)
            state.total =
                at_least_growth(overall, t.best_fraction, std::numeric_limits<std::uint64_t>::max());
        else
            state.total.reset();
        return;
    }
    std::uint64_t estimate = t.finished_bytes + std::max(t.current_size, t.current_done);
    std::size_t parts = t.requested ? split_plus(*t.requested).size() : 0;
    // The expected size lifts the estimate until the last part's own size is known. For two parts
    // with 1000 expected, a first stream of 700 gives 1000; once the second has begun with 200,
    // the estimate is 900.
    bool raise = match == Match::None || (t.whole_seen && t.current_size == 0) ||
                 (!t.whole_seen && !(t.current_size > 0 && t.streams_begun >= parts));
    if (t.expected_known && raise) estimate = std::max(estimate, t.expected_size);
    if (estimate == 0) {
        state.total.reset();
        return;
    }
    // The cap keeps the fraction short of the whole, even when the bytes done pass the estimate.
    double ratio = std::min(static_cast<double>(overall) / static_cast<double>(estimate), 0.999);
    if (ratio >= t.best_fraction) {
        t.best_fraction = ratio;
        state.total = estimate;
    } else {
        // With 500 done, an estimate of 2000 and a best fraction of 0.5, the ratio of 0.25 would
        // step back, so the total becomes 1000.
        state.total = at_least_growth(overall, t.best_fraction, estimate);
    }
}

}  // namespace kzo::tools
