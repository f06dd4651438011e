#pragma once
// Which formats yt-dlp will download for a run's choice, under which name, and whether the video is live:
// yt-dlp is run once more on the saved information file and prints its whole record on a "JQVJ " line.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/streams/relookup_failure.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {

inline constexpr std::string_view kFormatsPrint = "JQVJ %()j";

// Makes the yt-dlp command from the arguments (the run binds its program, page and information file).
using FormatsCommand =
    std::function<std::expected<HelperCommand, ProcError>(const std::vector<std::string>&)>;

// The arguments get "-O" "JQVJ %()j"; yt-dlp runs for at most 90 s.
std::expected<json::Value, FormatsFailure> ytdlp_formats_json(const FormatsCommand& make_command,
                                                              std::vector<std::string> args);
// The record on the first "JQVJ " line; a failure without a run's without a good one.
std::expected<json::Value, FormatsFailure> read_formats_json(std::string_view output);

struct RunPlans {
    std::filesystem::path output;
    std::vector<StreamPlan> plans;
};

std::expected<RunPlans, FetchRefusal> run_stream_plans(const json::Value& info);
std::optional<StreamPlan> format_source_plan(const json::Value& format);
bool is_live_info(const json::Value& info);

}  // namespace kzo::tools
