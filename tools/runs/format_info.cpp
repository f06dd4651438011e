/*
 * Gets yt-dlp's record of a video and turns it into stream plans. ytdlp_formats_json runs the
 * command and passes what it printed to read_formats_json, which finds and parses the record.
 * run_stream_plans works on such a record: it refuses a live video first, then one without a file
 * name, and only then makes the plans. Failures and refusals come back as values of the expected
 * results.
 */
#include "tools/runs/format_info.hpp"

#include "json/reader.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/captured_run.hpp"

namespace kzo::tools {

std::expected<json::Value, FormatsFailure> read_formats_json(std::string_view output) {
    // rest and line are views into text, so this copy has to live as long as the loop.
    const std::string text = platform::lossy_utf8(output);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.size() < 5 || !line.starts_with("JQVJ ")) continue;
        // Only the first marker line counts, good or not.
        auto value = json::parse(line.substr(5));
        if (!value) return std::unexpected(FormatsFailure{});
        return std::move(*value);
    }
    return std::unexpected(FormatsFailure{});
}

std::expected<json::Value, FormatsFailure> ytdlp_formats_json(const FormatsCommand& make_command,
                                                              std::vector<std::string> args) {
    args.emplace_back("-O");
    args.emplace_back(kFormatsPrint);
    auto command = make_command(args);
    if (!command) return std::unexpected(FormatsFailure{std::move(command.error())});
    auto out = run_captured(*command, "yt-dlp", std::chrono::seconds(90));
    if (!out) return std::unexpected(FormatsFailure{std::move(out.error())});
    return read_formats_json(*out);
}

bool is_live_info(const json::Value& info) {
    if (!info.is_object()) return false;
    // A false or missing is_live does not settle it: live_status is still read, so an announced
    // video ("is_upcoming") counts as live too. A missing status equals neither text.
    if (const json::Value* live = info.find("is_live"); live && live->if_bool() && *live->if_bool())
        return true;
    std::optional<std::string> status = json_str(info, "live_status");
    return status == "is_upcoming" || status == "is_live";
}

std::expected<RunPlans, FetchRefusal> run_stream_plans(const json::Value& info) {
    if (is_live_info(info)) return std::unexpected(FetchRefusal{FetchRefusal::Kind::Live, {}});
    std::optional<std::string> filename = json_str(info, "filename");
    if (!filename) return std::unexpected(FetchRefusal{FetchRefusal::Kind::NoAddress, {}});
    RunPlans plans{std::filesystem::path(*filename), {}};
    const json::Value* requested = info.find("requested_formats");
    const json::Elements* formats = requested ? requested->if_array() : nullptr;
    // With requested_formats, as for separate video and audio, the plans come from that list, and
    // one refusal refuses the whole run. If the list is missing or empty, the record itself
    // describes the one stream.
    if (formats && !formats->empty()) {
        FormatPlans made = plans_for_formats(*formats, plans.output, json_str(info, "ext").value_or(""));
        if (made.refusal) return std::unexpected(*made.refusal);
        plans.plans = std::move(made.plans);
        return plans;
    }
    auto plan = stream_plan(info, plans.output);
    if (!plan) return std::unexpected(plan.error());
    plans.plans.push_back(std::move(*plan));
    return plans;
}

std::optional<StreamPlan> format_source_plan(const json::Value& format) {
    // Only the source matters here, so the output path is left empty and the reason for a refusal
    // is dropped.
    auto plan = stream_plan(format, {});
    if (!plan) return std::nullopt;
    return std::move(*plan);
}

}  // namespace kzo::tools
