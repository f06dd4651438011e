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

// The addresses in the order typed, each trimmed; else the translated refusal. `is_public` judges a line
// that reads as a tracker address (its literal host; no name is resolved).
std::expected<std::vector<std::string>, std::string> check_tracker_lines(
    std::string_view text, const std::function<bool(std::string_view)>& is_public);

}  // namespace kzo::app
