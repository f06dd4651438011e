#pragma once
// Downloads as automation answers describe them, and the small pieces those answers share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/answers.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct JobState;
struct ListState;

// One list download as an answer row, its speed and time left read from its running task. For a paired
// phone (`from_remote`) the row has no path, no password in the address and no `exists`.
ipc::DownloadInfo download_row(const JobState& jobs, const model::Settings& settings, const model::Item& item,
                               bool from_remote, std::optional<bool> exists);

// The current rate of the download's running task in bytes per second; 0 when it does not run.
// A summed rate as whole bytes per second: rounded toward zero, 0 below zero, the largest value above it.
std::uint64_t whole_rate(double rate);

double live_speed(const JobState& jobs, const model::Item& item);

// The error answer line with its code.
std::string answer_error_with_code(std::string_view code, std::string_view text);

// Moves `next` past ids of missing or running downloads to the first one of an idle list download; that id,
// or none when the ids run out.
std::optional<std::uint64_t> first_idle_id(std::vector<std::uint64_t>::const_iterator& next,
                                           std::vector<std::uint64_t>::const_iterator end,
                                           const ListState& list, const JobState& jobs);

}  // namespace kzo::app
