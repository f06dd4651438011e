/*
 * Runs one video download as a bounded loop: a job goes in, and the run's outcome ends up in the
 * shared RunState. Leftover parts are set aside once. Each round then checks for a stop, frees the
 * output name, makes one attempt and, if that asks for a retry, picks a fallback that changes the
 * Loop state the next attempt is built from. Outcomes other than a retry go through dispatch to
 * the finishing functions. However a round ends, end_run clears the finishing and file_made flags,
 * so neither carries over into the next attempt.
 */
#include "tools/runs/video/video_driver.hpp"

#include <algorithm>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/made_file.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/video/video_finish.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::video";
// Compared with the number of attempts that ended in AttemptRetry; another outcome ends the run at
// once, whatever the count.
constexpr unsigned kMostAttempts = 5;

engine::RunError earlier_not_kept_aside(const fs::path& path, const platform::IoError& error) {
    return engine::RunError::Message{
        "An earlier recording of this video wasn't finished: {path} couldn't "
        "be kept aside ({error}); move or rename it, then resume",
        {{"path", platform::lossy_utf8(path.string())}}}
        .with_error("error", error);
}

engine::RunError earlier_mp4_not_removed(const fs::path& mp4, const fs::path& kept,
                                         const platform::IoError& error) {
    return engine::RunError::Message{
        "An earlier recording of this video wasn't finished: {path} may not hold all of it ({file} is kept), "
        "and couldn't be removed ({error}); move or rename it, then resume",
        {{"path", platform::lossy_utf8(mp4.string())}, {"file", file_name_text(kept)}}}
        .with_error("error", error);
}

std::string kept_as(const fs::path& file) {
    return i18n::format_named(i18n::translate("The earlier recording was kept as {file}"),
                              {{"file", file_name_text(file)}});
}

std::string kept_as_starting_over(const fs::path& file) {
    return i18n::format_named(
        i18n::translate("The earlier recording was kept as {file}, and the download starts over"),
        {{"file", file_name_text(file)}});
}

// Looks at the first "-f" and gives nothing when it is absent or is the last argument, so a value
// returned here proves that the element after "-f" exists. format_fallback relies on that when it
// writes the value back.
std::optional<std::string> value_after_f(const std::vector<std::string>& args) {
    auto f = std::find(args.begin(), args.end(), "-f");
    if (f == args.end() || f + 1 == args.end()) return std::nullopt;
    return *(f + 1);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, or the search would keep matching.
std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The run's state between attempts.
struct Loop {
    unsigned failed = 0;
    std::string last_failure;  // English, as the log and the checks read it
    // Kept beside the text so that the run can end with the structured error; last_failure serves
    // the matching and the log.
    std::optional<engine::RunError> last_error;
    // Grows over the run and is handed to each attempt. A host already in it can't trigger the
    // unreachable fallback a second time.
    std::set<std::string> excluded_servers;
    bool allow_reachable = true;
    // Allows the plain second lookup once per run, however many attempts follow.
    bool looked_up_again = false;
    // Set once the "-f" value has been loosened. It blocks a second loosening, and the finishing
    // step reads its presence to log which formats were downloaded instead.
    std::optional<std::string> selector_override;
    bool no_cookies = false;
    bool cookies_used = false;
    // A working copy of the job's download arguments. format_fallback rewrites the "-f" value
    // here, and the finishing step gets this copy, while the job keeps its own unchanged.
    std::vector<std::string> args;
};

// Leftover ".part" files of an earlier run that hold MPEG-TS, kept aside before the first attempt.
std::optional<engine::RunError> keep_earlier_parts(const VideoRunRecords& r,
                                                   const std::vector<std::string>& args) {
    // Without an output stem there is no name to look for leftovers under, so the run simply goes
    // on.
    std::optional<OutputStem> out = output_stem(args);
    if (!out) return std::nullopt;
    // Names compared in lower case: yt-dlp writes its fragments as "<name>-Frag<N>".
    std::vector<std::string> names;
    for (const fs::path& p : stem_files(out->folder, out->stem))
        names.push_back(platform::to_ascii_lower(file_name_text(p)));
    for (const PartFile& part : leftover_part_files(out->folder, out->stem)) {
        std::string name = platform::to_ascii_lower(file_name_text(part.path));
        // Cuts the five characters of ".part". For "clip.mp4.part" the base is "clip.mp4", and the
        // part counts as continuable if "clip.mp4.ytdl" or a name starting with
        // "clip.mp4.part-frag" lies beside it.
        std::string base = name.substr(0, name.size() - 5);
        bool continuable = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n == base + ".ytdl" || n.starts_with(name + "-frag");
        });
        // Continuable parts keep their names so that yt-dlp can still find them. Empty parts hold
        // nothing to keep, and parts that aren't MPEG-TS stay where they are.
        if (continuable || part.size == 0 || !is_mpeg_ts_file(part.path)) continue;
        auto moved = keep_aside(part.path, out->folder, out->stem, "ts", false);
        // The first part that can't be moved ends the run; parts moved before it stay under their
        // new names, already logged.
        if (!moved) return earlier_not_kept_aside(part.path, moved.error());
        r.state->add_log(kept_as(*moved));
    }
    return std::nullopt;
}

// The earlier recording made an MP4 (with ffmpeg) or kept aside; the error that ends the run, if any.
std::optional<engine::RunError> settle_earlier(const VideoRunRecords& r, const OutputStem& out,
                                               const fs::path& path) {
    // Without ffmpeg no MP4 can be made, so the recording is only moved off the output name and
    // the download begins anew.
    if (!r.control->ffmpeg) {
        auto moved = keep_aside(path, out.folder, out.stem, "ts", false);
        if (!moved) return earlier_not_kept_aside(path, moved.error());
        r.state->add_log(kept_as_starting_over(*moved));
        return std::nullopt;
    }
    RemuxOutcome outcome = remux_recording(path, *r.control->ffmpeg, *r.state);
    if (const auto* not_aside = std::get_if<remux::NotSetAside>(&outcome))
        return earlier_not_kept_aside(path, not_aside->error);
    // remux_recording had already moved the recording aside before it failed, so the output name
    // is free and the run can go on.
    if (const auto* not_made = std::get_if<remux::NotMade>(&outcome)) {
        r.state->add_log(kept_as_starting_over(not_made->aside));
        return std::nullopt;
    }
    const auto& made = std::get<remux::Made>(outcome);
    // No kept file means that the MP4 passed the stream check, so it stays as the result of the
    // earlier recording.
    if (!made.kept) {
        r.state->add_log(i18n::format_named(i18n::translate("The earlier recording was made an MP4: {file}"),
                                            {{"file", file_name_text(made.mp4)}}));
        return std::nullopt;
    }
    // The MP4 failed the stream check. It has to go, or it would hold the output name with an
    // incomplete video; the kept MPEG-TS file is the copy that counts.
    if (std::optional<platform::IoError> error = remove_with_retry(made.mp4))
        return earlier_mp4_not_removed(made.mp4, *made.kept, *error);
    r.state->add_log(i18n::format_named(
        i18n::translate(
            "The MP4 doesn't hold all of the recording (it plays shorter, or one of its streams starts "
            "later or ends sooner), so the recording is kept as {file}, the MP4 made of it removed, and "
            "the download starts over"),
        {{"file", file_name_text(*made.kept)}}));
    return std::nullopt;
}

// The end of a run that settling the output's name asked for; no error: ended quietly (stopped).
struct NameEnd {
    std::optional<engine::RunError> error;
};

// An MPEG-TS recording under the output's mp4 or m4a name is settled so yt-dlp starts on a clean name.
// Returns the run's end when it ends there.
std::optional<NameEnd> clear_output_name(const VideoRunRecords& r, const std::vector<std::string>& args) {
    // Called before each attempt, since a failed attempt may itself have left such a recording
    // behind.
    std::optional<OutputStem> out = output_stem(args);
    if (!out) return std::nullopt;
    for (std::string_view ending : {"mp4", "m4a"}) {
        fs::path path = out->folder / (out->stem + "." + std::string(ending));
        if (!is_mp4_named_ts(path)) continue;
        bool stopped = false;
        // The stop check and the change of phase share one update, so the phase isn't set to
        // Finishing on a run already marked as stopped.
        r.state->update([&](VideoProgress& p) {
            stopped = std::holds_alternative<RunStopped>(p.outcome);
            if (!stopped) p.phase = RunPhase::Finishing;
        });
        if (stopped) return NameEnd{};
        // Set while the earlier recording is being settled. When settling fails, the flag is left
        // set and the caller's end_run clears it.
        r.control->finishing.exchange(true);
        if (std::optional<engine::RunError> error = settle_earlier(r, *out, path))
            return NameEnd{std::move(error)};
        r.state->update([](VideoProgress& p) { p.phase = RunPhase::Downloading; });
        r.control->finishing.exchange(false);
        r.control->file_made.exchange(false);
    }
    // No value means that the names are clear and the attempt may start; this differs from a
    // NameEnd without an error, which ends the run.
    return std::nullopt;
}

bool unreachable_fallback(const VideoRunRecords& r, Loop& loop) {
    if (!is_unreachable_failure(loop.last_failure)) return false;
    std::vector<std::string> fresh;
    // Takes only hosts that aren't excluded yet. If the failure names a, b and a again while b is
    // already excluded, the list becomes a, a and, after the sort and unique below, a single a, so
    // one log line is written.
    for (std::string& host : media_server_hosts(loop.last_failure))
        if (!loop.excluded_servers.contains(host)) fresh.push_back(std::move(host));
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    // Without a new host another lookup would exclude nothing more, and once the page's own
    // servers are being tried this fallback no longer applies. The caller then goes on to the
    // other fallbacks.
    if (fresh.empty() || !loop.allow_reachable) return false;
    for (const std::string& host : fresh) {
        r.state->add_log(i18n::format_named(
            i18n::translate("The server {host} couldn't be reached; looking the page up again without it"),
            {{"host", host}}));
        loop.excluded_servers.insert(host);
    }
    return true;
}

// Failures other than an unavailable format get one fresh lookup, if allowed. An unavailable
// format goes through steps in order: a fresh lookup, a looser height, then the page's own
// servers. Each step marks the Loop as it is taken, so that the next failure moves on to the
// following one.
bool format_fallback(const VideoRunRecords& r, Loop& loop, bool may_again) {
    const bool unavailable = is_format_unavailable(loop.last_failure);
    auto look_again = [&] {
        r.state->add_log(i18n::format_named(i18n::translate("{failure}; looking the page up again"),
                                            {{"failure", loop.last_failure}}));
        loop.looked_up_again = true;
        return true;
    };
    if (!unavailable) return may_again && !loop.looked_up_again && look_again();
    if (may_again && !loop.looked_up_again) return look_again();
    std::optional<std::string> format = value_after_f(loop.args);
    if (!loop.selector_override && format && format->find("[height=") != std::string::npos) {
        // Turns an exact height into an upper limit and adds choices without a height at the end.
        // For example, "bv*[height=1080]+ba" becomes "bv*[height<=1080]+ba/bv*+ba/bv*". Every
        // exact height in the selector is changed.
        loop.selector_override = replaced_all(*format, "[height=", "[height<=") + "/bv*+ba/bv*";
        r.state->add_log(
            "The chosen quality isn't offered by the servers this computer can reach; downloading the "
            "nearest "
            "quality below it");
        // "-f" and its value are known to exist here, because value_after_f found them in the same
        // list.
        auto f = std::find(loop.args.begin(), loop.args.end(), "-f");
        *(f + 1) = *loop.selector_override;
        return true;
    }
    // The steps below need another lookup; the looser selector above is tried even when the
    // attempt doesn't allow one.
    if (!may_again) return false;
    if (loop.allow_reachable) {
        r.state->add_log(std::string(i18n::translate(
            "No video the servers this computer can reach serve is left; trying the page's own servers")));
        loop.allow_reachable = false;
        return true;
    }
    if (loop.looked_up_again) return false;
    return look_again();
}

// Returns true when the Loop was changed so that another attempt is worthwhile. The order matters:
// excluding an unreachable server comes first, so a network failure doesn't cost the run its
// cookies or its chosen quality.
bool choose_fallback(const VideoRunRecords& r, Loop& loop, const AttemptRetry& retry) {
    if (unreachable_fallback(r, loop)) return true;
    // Cookies are dropped only if the attempt used them, and only for a 403 answer or a failure
    // text that permits it.
    if (loop.cookies_used && (retry.answered == 403 || may_retry_without_cookies(loop.last_failure))) {
        loop.no_cookies = true;
        r.state->add_log(
            loop.last_failure +
            "; YouTube refused the video with the browser's cookies: looking it up again without "
            "them, as a private window would");
        log::info(kLogTarget, "YouTube refused a video's streams with the browser's cookies (" +
                                  loop.last_failure + "); trying without them");
        return true;
    }
    return format_fallback(r, loop, retry.may_look_up_again);
}

// Also called between attempts. It leaves stop_requested alone, so a stop that arrives during an
// attempt is still seen at the top of the next round.
void end_run(const VideoRunRecords& r) {
    r.control->finishing.exchange(false);
    r.control->file_made.exchange(false);
}

AttemptOutcome one_attempt(VideoRunJob& job, const VideoRunRecords& r, Loop& loop) {
    AttemptInputs in;
    in.ytdlp = job.ytdlp;
    in.page = job.page;
    in.download_args = loop.args;
    in.lookup_args = job.lookup_args;
    in.expected_size = job.expected_size;
    in.subtitles = job.subtitles;
    in.excluded_servers = loop.excluded_servers;
    in.allow_reachable = loop.allow_reachable;
    // Hands the lookup made beforehand to the first attempt only; later ones find it empty, since
    // a fallback needs fresh results.
    in.first_lookup = std::exchange(job.first_lookup, std::nullopt);
    // Points into the job, which therefore has to outlive the attempt.
    if (job.own_fetch) in.own_fetch = &*job.own_fetch;
    in.formats_args = job.formats_args;
    in.part = job.part;
    in.settings = job.settings;
    return video_attempt(std::move(in),
                         AttemptShared{*r.state, *r.slot, *r.control, loop.no_cookies, loop.cookies_used});
}

// Takes every outcome but AttemptRetry, which the loop handles itself. The finishing functions
// release the helper slot on their own; a plain failure has none, so it is released here.
void dispatch(VideoRunJob& job, const VideoRunRecords& r, Loop& loop, AttemptOutcome outcome) {
    FinishContext finish{job, r, loop.args, loop.no_cookies, loop.selector_override.has_value()};
    if (auto* saved = std::get_if<AttemptSaved>(&outcome)) {
        finish_saved(finish, std::move(*saved));
    } else if (auto* streams = std::get_if<AttemptFailedWithStreams>(&outcome)) {
        finish_failed_with_streams(finish, *streams);
    } else if (auto* recording = std::get_if<AttemptStoppedRecording>(&outcome)) {
        finish_stopped_recording(finish, recording->recording);
    } else if (auto* failed = std::get_if<AttemptFailed>(&outcome)) {
        release_helper_slot(*r.slot);
        record_run_error(*r.state, failed->error);
    }
}

}  // namespace

// A case-sensitive search for fragments of network error messages, so it needs the English log
// text and not a translated one.
bool is_unreachable_failure(std::string_view text) {
    for (std::string_view word : {"Failed to resolve", "getaddrinfo", "Unable to connect", "timed out",
                                  "Connection refused", "Max retries"})
        if (text.find(word) != text.npos) return true;
    return false;
}

void run_video_download(VideoRunJob& job, const VideoRunRecords& r) {
    Loop loop;
    loop.args = job.download_args;
    // Done once, before the loop, so that parts left by this run's own attempts aren't moved aside
    // between attempts.
    if (std::optional<engine::RunError> error = keep_earlier_parts(r, loop.args)) {
        record_run_error(*r.state, std::move(*error));
        return end_run(r);
    }
    while (true) {
        if (loop.failed >= kMostAttempts) break;
        // A stop between attempts still saves what is on disk: with no recording handed over,
        // finish_stopped_recording looks for parts or a finished file itself.
        if (r.control->stop_requested.load()) {
            FinishContext finish{job, r, loop.args, loop.no_cookies, loop.selector_override.has_value()};
            finish_stopped_recording(finish, std::nullopt);
            return end_run(r);
        }
        if (std::optional<NameEnd> end = clear_output_name(r, loop.args)) {
            if (end->error) record_run_error(*r.state, std::move(*end->error));
            return end_run(r);
        }
        // Settling an earlier recording can take a while, so the stop is checked again before a
        // new attempt starts.
        if (run_stopped(*r.state)) return end_run(r);
        AttemptOutcome outcome = one_attempt(job, r, loop);
        auto* retry = std::get_if<AttemptRetry>(&outcome);
        if (!retry) {
            dispatch(job, r, loop, std::move(outcome));
            return end_run(r);
        }
        release_helper_slot(*r.slot);
        if (run_stopped(*r.state)) return end_run(r);
        ++loop.failed;
        // Must be set before choose_fallback, which decides by this text.
        loop.last_failure = engine::run_error_log_text(retry->error);
        loop.last_error = retry->error;
        if (!choose_fallback(r, loop, *retry)) break;
        end_run(r);
    }
    release_helper_slot(*r.slot);
    // Both ways out of the loop follow a failed attempt, so last_error is set here.
    // record_run_error leaves a stopped run as stopped.
    record_run_error(*r.state, loop.last_error.value_or(engine::RunError::Words{loop.last_failure}));
    end_run(r);
}

}  // namespace kzo::tools
