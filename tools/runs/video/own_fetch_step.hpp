#pragma once
// The step of a video attempt that fetches the chosen streams over the program's own connections into
// the files yt-dlp expects (yt-dlp then only joins them), or tells why yt-dlp has to fetch them itself;
// and the format-server checks before it.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "platform/files/io_error.hpp"
#include "tools/pieces/stream_fetch.hpp"
#include "tools/runs/format_info.hpp"
#include "tools/runs/video/video_attempt.hpp"

namespace kzo::tools {

// What the step and yt-dlp's renewal of an expired address need.
struct OwnFetchInputs {
    std::filesystem::path ytdlp;
    std::string page;
    std::vector<std::string> formats_args;  // after the cookie rule, with the download's "-f" value
    std::vector<std::string> lookup_args;   // after the cookie rule
    std::filesystem::path info_file;
    std::set<std::string> excluded_servers;
    bool allow_reachable = true;
    bool may_look_up_again = false;
    RunSettings settings;
};

struct OwnFetchResult {
    bool fetched = false;                // the streams are where yt-dlp expects them
    std::optional<AttemptOutcome> ends;  // the attempt ends with this
};

// The yt-dlp command that prints the chosen formats from the attempt's information file.
FormatsCommand formats_command(const OwnFetchInputs& in);
// yt-dlp asked again for one format whose address expired.
std::shared_ptr<const FormatRelookup> format_relookup_for(const OwnFetchInputs& in);

OwnFetchResult own_stream_fetch(const OwnFetchInputs& in, const StreamFetchSetup& setup, RunState& state);

// Formats moved to reachable servers (or left out), with the notices; true when the information changed.
bool run_server_checks(json::Value& info, const std::set<std::string>& excluded, bool allow_reachable,
                       const StreamFetchSetup* setup, std::string_view page,
                       const engine::NetworkOptions& network, RunState& state);

}  // namespace kzo::tools
