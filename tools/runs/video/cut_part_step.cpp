/*
 * Prepares the download of one part of a video. cut_part has yt-dlp print the chosen formats and
 * fills a CutPartResult from them: codec arguments for an exact cut, the part's expected size and,
 * given a connection setup, a running part server. The server must start before the information is
 * written again, because the local addresses that replace the streams' own come from it. A set
 * `ends` tells the caller that the attempt is over; otherwise the result holds what the download
 * needs, with the server kept alive by its shared pointer.
 */
#include "tools/runs/video/cut_part_step.hpp"

#include <unistd.h>

#include <cmath>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/writer.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/format_info.hpp"
#include "tools/runs/video/reencode.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// Casting a double outside the target's range is undefined, so the bounds are checked first. NaN
// fails `v > 0` and gives 0, as negatives do; 1.8446744073709552e19 is 2^64, the first double
// above UINT64_MAX.
std::uint64_t as_count(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1.8446744073709552e19) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
}

std::optional<double> number(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m && m->is_number() ? m->as_f64() : std::nullopt;
}

// The stated size goes before the approximate one, and both before an estimate from the rate. tbr
// is in kbit/s, so 125 (1000 / 8) turns it into bytes per second: 2000 kbit/s over 60 s gives
// 15,000,000 bytes.
std::optional<double> size_of(const json::Value& f, std::optional<double> duration) {
    if (auto s = number(f, "filesize"); s && *s > 0) return s;
    if (auto s = number(f, "filesize_approx"); s && *s > 0) return s;
    if (auto tbr = number(f, "tbr"); tbr && *tbr > 0 && duration) return *tbr * *duration * 125;
    return std::nullopt;
}

// Separate video and audio come as the entries of "requested_formats"; with a single format, that
// list is absent or empty and the printed object is itself the format.
std::vector<json::Value> chosen_formats(const json::Value& formats) {
    const json::Value* requested = formats.find("requested_formats");
    if (requested && requested->is_array() && !requested->if_array()->empty()) return *requested->if_array();
    return {formats};
}

// Rounds up, so 3599.5 s already counts as an hour. The comparisons drop NaN and infinity before
// the rounding.
bool force_hours(std::optional<double> duration) {
    return duration && std::isfinite(*duration) && *duration >= 1 && *duration < 4294967295.0 &&
           std::ceil(*duration) >= 3600;
}

// Formats without an id, a plain or HLS protocol, or a usable plan are skipped and keep their own
// address in the information. The order of the roots matters: point_at_server takes each local
// address by its index here.
std::vector<RootSource> served_streams(const std::vector<json::Value>& formats,
                                       std::optional<double> duration, const Part& part) {
    std::vector<RootSource> roots;
    for (const json::Value& f : formats) {
        std::optional<std::string> protocol = json_str(f, "protocol");
        const bool hls = protocol == "m3u8_native" || protocol == "m3u8";
        const bool plain = protocol == "https" || protocol == "http";
        std::optional<std::string> id = json_str(f, "format_id");
        if (!id || (!hls && !plain)) continue;
        std::optional<StreamPlan> plan = format_source_plan(f);
        if (!plan) continue;
        RootSource root;
        // Only an exact size may stand as the stream's length; an approximate one is good enough
        // for the read-ahead bound below.
        if (plan->size_exact) root.total_length = plan->size;
        if (plan->size && duration && *duration > 0)
            root.readahead_bound = part_estimate(*plan->size, *duration, part);
        root.address = plan->address;
        root.headers = plan->headers;
        root.key = *id;
        root.is_playlist = hls;
        roots.push_back(std::move(root));
    }
    return roots;
}

AddressRefresher refresher_for(const OwnFetchInputs& in) {
    return address_refresher(format_relookup_for(in));
}

// Changes `info` in place. Roots are matched by format id, and `roots` must be the same list, in
// the same order, that the server was started with. Without a "formats" array the information
// describes one format and its own address is replaced.
void point_at_server(json::Value& info, const std::vector<RootSource>& roots, const PartServer& server) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string local = server.local_address(i);
        json::Value* list = info.find("formats");
        if (list && list->is_array()) {
            for (json::Value& f : *list->if_array())
                if (json_str(f, "format_id") == roots[i].key) f.set("url", local);
        } else if (json_str(info, "format_id") == roots[i].key) {
            info.set("url", local);
        }
    }
}

// The part server started and the information written again with its local addresses.
std::optional<AttemptOutcome> serve_part(const OwnFetchInputs& in, const std::vector<json::Value>& formats,
                                         std::optional<double> duration, const Part& part, json::Value& info,
                                         const StreamFetchSetup& setup, CutPartResult& result) {
    std::vector<RootSource> roots = served_streams(formats, duration, part);
    // No stream to serve isn't a failure: the result stays without a server and the information
    // keeps its original addresses. Success returns nullopt too, so `result.server` tells the two
    // apart.
    if (roots.empty()) return std::nullopt;
    auto server =
        start_part_server(setup.runtime, setup.options, setup.control->limiter, roots, refresher_for(in));
    if (!server)
        return AttemptRetry{
            engine::RunError::Message{"Cannot start the part's server: {error}", {}}.with_error(
                "error", server.error()),
            in.may_look_up_again};
    result.server = std::make_shared<PartServer>(std::move(*server));
    point_at_server(info, roots, *result.server);
    auto written = write_scratch_file("kzo-video", ".json", json::to_text(info));
    if (!written) {
        // Without the written file nothing would lead ffmpeg to the server, so it is given up
        // before the attempt ends.
        result.server.reset();
        return AttemptRetry{info_unwritten(written.error()), in.may_look_up_again};
    }
    result.info_file = *written;
    return std::nullopt;
}

}  // namespace

AddressRefresher address_refresher(std::shared_ptr<const FormatRelookup> relookup) {
    // The lambda holds the shared pointer, so the re-lookup lives as long as the refresher. `key`
    // is the format id that served_streams put into the root.
    return [relookup](const std::string& key) -> std::expected<FreshAddress, std::string> {
        auto format = (*relookup)(key);
        if (!format) return std::unexpected(relookup_failure_text(format.error()));
        std::optional<StreamPlan> plan = format_source_plan(*format);
        if (!plan) return std::unexpected(std::string("no address for the stream"));
        return FreshAddress{plan->address, plan->headers};
    };
}

std::uint64_t part_estimate(std::uint64_t size, double duration, const Part& part) {
    const double s = static_cast<double>(size);
    const double to = part.to, from = part.from;
    // The bytes up to the part's end, a tenth of the part's own bytes, and 1 MiB on top. For
    // 600,000,000 bytes over 600 s and a part from 60 to 120 s: 120,000,000 + 6,000,000 +
    // 1,048,576 = 127,048,576. `duration` must be above 0; served_streams checks that before
    // calling.
    const double bytes = to * s / duration + (to - from) * s / duration / 10;
    return as_count(bytes) + 1048576;
}

std::optional<std::uint64_t> part_expected_size(const std::vector<json::Value>& formats,
                                                std::optional<double> duration, const Part& part) {
    std::uint64_t sum = 0;
    for (const json::Value& f : formats) {
        if (!f.is_object()) return std::nullopt;
        std::optional<double> size = size_of(f, duration);
        // One unknown size makes the whole sum unknown: a partial sum would pass for the size of
        // the complete download.
        if (!size) return std::nullopt;
        sum += as_count(*size);
    }
    if (!duration || !std::isfinite(*duration) || *duration <= 0) return std::nullopt;
    // Formats of 100,000,000 and 20,000,000 bytes over 600 s with a part from 60 to 90 s give a
    // share of 0.05, so 6,000,000 bytes. A part longer than the video counts as all of it, and a
    // reversed one as 0, which the next line lifts to 1.
    double share = part.to < part.from ? 0 : std::min(1.0, (part.to - part.from) / *duration);
    return std::max<std::uint64_t>(1, as_count(std::round(static_cast<double>(sum) * share)));
}

namespace {

// Starts from an empty result, so an attempt that ends hands over no arguments, size or server
// gathered before.
CutPartResult ends_with(AttemptOutcome outcome) {
    CutPartResult result;
    result.ends = std::move(outcome);
    return result;
}

}  // namespace

CutPartResult cut_part(const OwnFetchInputs& in, const PartJob& job, json::Value& info,
                       std::optional<std::uint64_t> expected, const StreamFetchSetup* setup,
                       RunState& state) {
    CutPartResult result;
    auto formats_json = ytdlp_formats_json(formats_command(in), in.formats_args);
    if (!formats_json)
        return ends_with(AttemptRetry{formats_failure_message(formats_json.error()), in.may_look_up_again});
    // The yt-dlp run above takes time, so a stop is looked for before ffmpeg is asked or a server
    // started.
    if (run_stopped(state)) return ends_with(AttemptAlreadyStopped{});
    if (job.part.exact && job.ffmpeg) {
        std::vector<std::string> args =
            reencode_args(media_summary(*formats_json), ffmpeg_encoders(*job.ffmpeg));
        // With no codec arguments to pass, the option is left out altogether instead of being
        // given an empty value.
        if (!args.empty()) result.extra_args = {"--downloader-args", downloader_args_text(args)};
    }
    const std::vector<json::Value> formats = chosen_formats(*formats_json);
    // The printed formats' duration goes first; `info` is read only when they have no such key.
    std::optional<double> duration =
        number(formats_json->find("duration") ? *formats_json : info, "duration");
    // A size the caller already knows wins over the estimate.
    result.expected_size = expected ? expected : part_expected_size(formats, duration, job.part);
    if (setup)
        if (auto ends = serve_part(in, formats, duration, job.part, info, *setup, result))
            return ends_with(std::move(*ends));
    // Taken from the whole video's length, so both bounds in the notice have the same form, such
    // as 0:05:07 and 1:05:07.
    const bool hours = force_hours(duration);
    state.add_log(i18n::format_named(
        job.part.exact ? i18n::translate("Only the part from {from} to {to}: an exact cut, encoded again")
                       : i18n::translate("Only the part from {from} to {to}: a quick cut, at the keyframes"),
        {{"from", format_clock(job.part.from, hours)}, {"to", format_clock(job.part.to, hours)}}));
    if (result.server)
        state.add_log(std::string(i18n::translate("ffmpeg reads the part through KZO's connections")));
    return result;
}

}  // namespace kzo::tools
