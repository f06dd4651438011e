#pragma once
// The one record with which the host answers every message: `ok`, then only what the case sets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/answers.hpp"
#include "ipc/video_answers.hpp"

namespace kzo::nmhost {

struct HostAnswer {
    bool ok = false;
    std::optional<std::string> error;
    std::optional<std::string> why;
    std::optional<std::string> version;
    std::optional<std::string> types;
    std::optional<bool> capture;
    std::optional<std::string> excluded_sites;
    std::optional<std::vector<std::string>> excluded_addresses;
    std::optional<bool> opened;
    std::optional<std::uint64_t> min_kb;
    std::optional<std::string> capture_off;
    std::optional<bool> torrents;
    std::optional<std::string> declined;
    std::optional<bool> video_lookup;
    std::optional<ipc::VideoLookupAnswer> lookup;
    std::optional<bool> compact;
    std::optional<bool> full;
    std::optional<std::uint16_t> scale;
    std::optional<ipc::RecentAnswer> recent;
    std::optional<ipc::RecentActAnswer> act;
    std::optional<std::string> app_state;
};

HostAnswer refusal(std::string error, std::string why);

// Compact JSON, members in the record's order, unset members left out.
std::string write_host_answer(const HostAnswer& answer);

}  // namespace kzo::nmhost
