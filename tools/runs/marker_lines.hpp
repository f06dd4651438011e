#pragma once
// The lines a video run's yt-dlp prints for the program: "JQV" and one letter, a space, the rest (JQVP
// progress, JQVF the file moved into place, JQVC chapter files, JQVQ the chosen formats, JQVM the file being
// post-processed), and the byte progress made from the JQVP lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

struct MarkerLine {
    char kind = 0;  // 'P', 'F', 'C', 'Q' or 'M'
    std::string rest;
};

// None for a line that is no marker line. The line is decoded with replacement characters and loses its
// trailing carriage returns and line feeds first.
std::optional<MarkerLine> marker_line(std::string_view line);

// The counters of one attempt from which JQVP lines make the run's byte progress.
struct ProgressTally {
    bool expected_known = false;
    std::uint64_t expected_size = 0;
    std::optional<std::string> requested;  // the JQVQ rest: ids joined by "+", a space, the resolution
    std::optional<std::string> current;
    std::uint64_t streams_begun = 0;
    std::uint64_t finished_bytes = 0;
    std::uint64_t current_size = 0;
    std::uint64_t current_done = 0;
    double best_fraction = 0;  // never above 0.999
    bool whole_seen = false;
    bool only_na = true;
};

// One JQVP rest ("done total estimate speed format") into the tally and the run state; the fraction shown
// never goes back while one stream after another is fetched.
void apply_progress_line(std::string_view rest, ProgressTally& tally, VideoProgress& state);

}  // namespace kzo::tools
