#pragma once
// The step of a video attempt that downloads only a part of the video: the chosen formats' information,
// the part's expected size, the arguments of an exact cut, and (with the program's own connections) the
// part server through which yt-dlp's ffmpeg reads the streams.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "tools/partserve/part_server.hpp"
#include "tools/runs/video/own_fetch_step.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::tools {

struct CutPartResult {
    std::optional<AttemptOutcome> ends;
    std::vector<std::string> extra_args;  // for the download list
    std::optional<std::uint64_t> expected_size;
    std::shared_ptr<PartServer> server;
    std::optional<std::filesystem::path> info_file;  // the information written again with local addresses
};

// `in.formats_args` are the part's formats list (after the cookie rule, with the download's "-f" value).
CutPartResult cut_part(const OwnFetchInputs& in, const PartJob& job, json::Value& info,
                       std::optional<std::uint64_t> expected, const StreamFetchSetup* setup, RunState& state);

// The part server's address refresher over a format re-lookup: the format's fresh address and headers, or
// why not ("the page no longer offers format 137", "no address for the stream", the look-up's words...).
AddressRefresher address_refresher(std::shared_ptr<const FormatRelookup> relookup);

// The part's share of the whole size, at least 1 byte; none when a size or the length is unknown.
std::optional<std::uint64_t> part_expected_size(const std::vector<json::Value>& formats,
                                                std::optional<double> duration, const Part& part);
// How far the part server reads ahead in a stream of `size` bytes: up to the part's end and a tenth more.
std::uint64_t part_estimate(std::uint64_t size, double duration, const Part& part);

}  // namespace kzo::tools
