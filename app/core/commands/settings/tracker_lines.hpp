#pragma once
// The Add trackers window's check of what the user pasted, one address a line, before anything reaches the
// torrent: only udp, http and https addresses with a host, none on this computer or the local network (the
// session never contacts such trackers). The first refused line names itself; repeats are taken once.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

inline constexpr std::string_view kNoTrackerTyped = "Enter a tracker's address, one a line";
inline constexpr std::string_view kNotATracker = "Not a tracker address: {line}";
inline constexpr std::string_view kLocalTracker =
    "A tracker on this computer or the local network is never contacted: {line}";

// Why the text was refused: no address in it, or its first line that is no tracker's address or one the
// session never contacts. Kept by the window and worded as it draws, so a change of language follows.
struct TrackerRefusal {
    enum class Kind { NoneTyped, NotATracker, Local };
    Kind kind = Kind::NoneTyped;
    std::string line;  // the refused line, trimmed
    bool operator==(const TrackerRefusal&) const = default;
};

// The addresses in the order typed, each trimmed; else why not. `is_public` judges a line that reads as a
// tracker address (its literal host; no name is resolved).
std::expected<std::vector<std::string>, TrackerRefusal> check_tracker_lines(
    std::string_view text, const std::function<bool(std::string_view)>& is_public);

// The refusal in the interface language, the line isolated left to right.
std::string tracker_refusal_text(const TrackerRefusal& refusal);

}  // namespace kzo::app
