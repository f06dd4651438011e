/*
 * Downloads the chosen streams over the run's connections and turns the result into what the video
 * attempt does next. own_stream_fetch has yt-dlp print the formats, plans the streams and hands
 * them to fetch_streams, which reports into the run state through RunRecord. When an address has
 * expired, the re-lookup repeats the page look-up and server checks and returns the one format
 * asked for. A refusal at the planning or the fetching stage doesn't end the attempt: it leaves
 * the download to yt-dlp.
 */
#include "tools/runs/video/own_fetch_step.hpp"

#include <unistd.h>

#include <algorithm>

#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/writer.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/format_info.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/network_env.hpp"
#include "tools/runs/server_checks.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// The fetch's view of the run's progress record.
class RunRecord : public StreamRunRecord {
  public:
    // Keeps only a reference, so the run state must outlive the fetch that reports through this
    // object.
    explicit RunRecord(RunState& state) : state_(state) {}
    void record_stream_progress(std::uint64_t done, bool has_total, std::uint64_t total, std::uint64_t speed,
                                StreamProgress progress) override {
        state_.update([&](VideoProgress& p) {
            p.bytes_done = done;
            // While the fetch knows no total, the sum own_stream_fetch set from the plans stays in
            // place.
            if (has_total) p.total = total;
            p.speed = static_cast<double>(speed);
            p.transfer = std::move(progress);
        });
    }
    bool run_stop_asked() const override { return run_stopped(state_); }
    void add_run_notice(std::string text) override { state_.add_log(std::move(text)); }

  private:
    RunState& state_;
};

FormatsCommand command_for(const OwnFetchInputs& in, const fs::path& info_file) {
    // Settings, program, page and file are captured by value, so the command stays valid after
    // `in` is gone. The file is a separate parameter because a re-lookup prints from its own file,
    // not the attempt's.
    return [settings = in.settings, ytdlp = in.ytdlp, info_file,
            page = in.page](const std::vector<std::string>& args) {
        return ytdlp_common_args(settings, ytdlp, args, info_file, page);
    };
}

// yt-dlp asked again for one format whose address expired: the page looked up anew, the servers checked,
// the chosen formats printed, the one with that id taken.
std::expected<json::Value, RelookupFailure> relookup_format(const OwnFetchInputs& in, const std::string& id) {
    using namespace relookup_failure;
    auto looked = lookup_video(in.ytdlp, in.page, in.lookup_args, in.settings);
    if (!looked) return std::unexpected(Lookup{std::move(looked.error())});
    // The server checks add notices to the state they are given; this throwaway one keeps a
    // re-lookup from repeating them in the run's log.
    RunState scratch_state;
    // The result can be ignored: the information is written to a new file below whether or not it
    // changed.
    run_server_checks(looked->info, in.excluded_servers, in.allow_reachable, nullptr, in.page,
                      in.settings.network, scratch_state);
    std::optional<fs::path> folder = scratch_dir();
    if (!folder) return std::unexpected(NoFolder{});
    auto file = write_new_private_file(*folder, numbered_scratch_name("kzo-video", ".json"),
                                       json::to_text(looked->info));
    if (!file) return std::unexpected(Unwritten{std::move(file.error())});
    // Asked for that format alone: a selector that picks again could now pick another one.
    std::vector<std::string> args = in.formats_args;
    // Replaces the value after "-f": with "137+140" in the arguments and 140 as the expired id,
    // yt-dlp is asked for "140" alone. Arguments without "-f", or with nothing after it, stay as
    // they are.
    if (auto f = std::ranges::find(args, "-f"); f != args.end() && f + 1 != args.end()) *(f + 1) = id;
    auto formats = ytdlp_formats_json(command_for(in, *file), args);
    ::unlink(file->c_str());
    // Checked only after the scratch file is removed, so a failed run leaves none behind either.
    if (!formats) return std::unexpected(Formats{std::move(formats.error())});
    // The answer has one of two shapes, a "requested_formats" list or the format itself. In both
    // the id must match; otherwise the format counts as gone.
    if (const json::Value* list = formats->find("requested_formats"); list && list->is_array()) {
        for (const json::Value& f : *list->if_array())
            if (json_str(f, "format_id") == id) return f;
    } else if (json_str(*formats, "format_id") == id) {
        return *formats;
    }
    return std::unexpected(Gone{id});
}

}  // namespace

std::shared_ptr<const FormatRelookup> format_relookup_for(const OwnFetchInputs& in) {
    return std::make_shared<const FormatRelookup>(
        [in](const std::string& id) { return relookup_format(in, id); });
}

FormatsCommand formats_command(const OwnFetchInputs& in) {
    return command_for(in, in.info_file);
}

namespace {

// Returns an empty result: not fetched, yet no `ends` either, which tells the attempt to go on and
// let yt-dlp download. The refusal is also kept in the progress record, beside the log line.
OwnFetchResult refused(const FetchRefusal& refusal, RunState& state) {
    state.add_log(i18n::format_named(i18n::translate("yt-dlp downloads this video itself: {reason}"),
                                     {{"reason", fetch_refusal_text(refusal)}}));
    state.update([&](VideoProgress& p) { p.fetch_refusal = refusal; });
    return {};
}

}  // namespace

OwnFetchResult own_stream_fetch(const OwnFetchInputs& in, const StreamFetchSetup& setup, RunState& state) {
    auto formats = ytdlp_formats_json(command_for(in, in.info_file), in.formats_args);
    if (!formats)
        return {false, AttemptRetry{formats_failure_message(formats.error()), in.may_look_up_again}};
    if (run_stopped(state)) return {false, AttemptAlreadyStopped{}};
    auto plans = run_stream_plans(*formats);
    if (!plans) return refused(plans.error(), state);
    std::optional<net::Url> page = net::Url::parse(in.page);
    if (!page)
        return {false,
                AttemptRetry{engine::RunError::Message{"not a web address", {}}, in.may_look_up_again}};
    // Clears the refusal of an earlier attempt and sets the total from the plans. One plan without
    // a size leaves the total untouched, and a sum that would overflow stays at UINT64_MAX.
    state.update([&](VideoProgress& p) {
        p.fetch_refusal.reset();
        std::uint64_t sum = 0;
        for (const StreamPlan& plan : plans->plans) {
            if (!plan.size) return;
            sum = *plan.size > UINT64_MAX - sum ? UINT64_MAX : sum + *plan.size;
        }
        p.total = sum;
    });
    RunRecord record(state);
    FetchOutcome outcome = fetch_streams(plans->plans, setup, *page, format_relookup_for(in), record);
    // The last report may still show a speed and busy connections. The speed is cleared after
    // every outcome, but the rows turn idle only when the fetch is done.
    state.update([&](VideoProgress& p) {
        p.speed = 0;
        if (outcome.kind == FetchOutcome::Kind::Done && p.transfer)
            for (engine::ConnectionRow& row : p.transfer->connections) {
                row.state = net::ConnectionState::Idle;
                row.speed = 0;
            }
    });
    switch (outcome.kind) {
        case FetchOutcome::Kind::Done:
            return {true, std::nullopt};
        case FetchOutcome::Kind::Stopped:
            return {false, AttemptAlreadyStopped{}};
        case FetchOutcome::Kind::Failed:
            // The status the server answered with, where there was one, travels with the retry.
            return {false, AttemptRetry{fetch_failure_error(outcome), in.may_look_up_again,
                                        outcome.failure ? answered_status(*outcome.failure) : std::nullopt}};
        // Leaves the switch to end in the same path as a refusal by the planner; NoAddress stands
        // in when the outcome names no reason.
        case FetchOutcome::Kind::Refused:
            break;
    }
    return refused(outcome.refusal.value_or(FetchRefusal{FetchRefusal::Kind::NoAddress, {}}), state);
}

bool run_server_checks(json::Value& info, const std::set<std::string>& excluded, bool allow_reachable,
                       const StreamFetchSetup* setup, std::string_view page,
                       const engine::NetworkOptions& network, RunState& state) {
    ServerCheckSetup check;
    // With no setup, as in a re-lookup, the check keeps its default connection options.
    if (setup) check.connection = setup->options.connection;
    // A proxy for the helper carries yt-dlp's connections: the probes would go around it.
    if (std::holds_alternative<ProxyUrl>(resolve_helper_proxy(network, page)))
        check.connection.proxy = net::SystemProxy{};
    check.stop_asked = [&state] { return run_stopped(state); };
    // Changes `info` in place: formats move to another server or are left out. The report drives
    // the notices below and the return value.
    ServerReport report = check_format_servers(info, excluded, allow_reachable, check);
    for (const ServerMove& move : report.moved)
        state.add_log(
            i18n::format_named(i18n::translate("The server {from} can't be reached; downloading from {to}"),
                               {{"from", move.from}, {"to", move.to}}));
    if (!report.left_out.empty()) {
        std::string labels;
        // The separator goes before each label but the first, giving "a, b, c".
        for (const std::string& l : report.left_out) labels += (labels.empty() ? "" : ", ") + l;
        state.add_log(i18n::format_named(
            i18n::translate("Not served by the servers this computer can reach, so left out: {formats}"),
            {{"formats", labels}}));
    }
    return !report.empty();
}

}  // namespace kzo::tools
