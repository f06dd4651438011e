/*
 * Turns what the last attempt left on disk into the run's final outcome: a saved file, a failure
 * or a stop. The entry points release the helper slot, then work on the files, and write the
 * outcome to RunState last. MPEG-TS recordings are moved aside first, made into an MP4 with
 * ffmpeg, and deleted only after check_recording_streams accepts the result; otherwise they stay
 * beside it. A file that can't be renamed or removed once the video is saved is logged and doesn't
 * turn the run into a failure.
 */
#include "tools/runs/video/video_finish.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/runs/made_file.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/saved_file.hpp"
#include "tools/runs/video/covers.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/runs/video/ytdlp_run.hpp"
#include "tools/video/file_names.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::video";

// Uses lstat, so a symbolic link isn't followed and doesn't count as a regular file; neither does
// a missing path. This keeps links out of the files that are renamed or deleted here.
bool regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// The run's log line, worded as it is written; the program log takes the English.
std::string not_made_mp4(const RecordingFailure& reason) {
    log::warn(kLogTarget, "recording: not made an MP4: " + recording_failure_log_text(reason));
    return i18n::format_named(
        i18n::translate("The recording couldn't be made an MP4 ({reason}); keeping it as MPEG-TS"),
        {{"reason", recording_failure_text(reason)}});
}

// No reason: there is no ffmpeg.
engine::RunError parts_not_joined(const std::optional<RecordingFailure>& failure,
                                  const std::vector<RecordingPiece>& pieces) {
    // The {reason} placeholder has no value in this list; RunError::within supplies it below under
    // the same name. Without a failure the other text is used, which has no such placeholder.
    engine::RunError::Message message{
        failure
            ? "The recording's {count} parts couldn't be joined into an MP4 ({reason}); they are kept as "
              "they are: {files}"
            : "The recording's {count} parts couldn't be joined into an MP4 (there's no ffmpeg); they are "
              "kept as they are: {files}",
        {{"count", std::to_string(pieces.size())}, {"files", joined(piece_path_texts(pieces))}}};
    if (!failure) return message;
    log::warn(kLogTarget, "recording: " + std::to_string(pieces.size()) +
                              " parts not joined: " + recording_failure_log_text(*failure));
    // The reason stays the run's own finding, worded with the message where it is shown.
    return engine::RunError::within(std::move(message), "reason", recording_failure_error(*failure));
}

// Copies of a live recording yt-dlp left as MPEG-TS under container names beside the saved file.
void keep_recording_copies(FinishContext& c, const OutputStem& out, const fs::path& saved) {
    for (std::string_view ending : media_endings) {
        // Copies are kept under a "ts" ending, so a file that already has it needs no new name.
        if (ending == "ts") continue;
        for (const std::string& name :
             {out.stem + "." + std::string(ending), out.stem + ".orig." + std::string(ending)}) {
            fs::path path = out.folder / name;
            // The saved file itself is passed over, because renaming it would take away the path
            // the run is about to report. For the stem "clip", the names tried include "clip.mp4"
            // and "clip.orig.mp4".
            if (name == saved.filename().string() || !regular_file(path) || !is_mpeg_ts_file(path)) continue;
            auto moved = keep_aside(path, out.folder, out.stem, "ts", false);
            if (moved)
                c.records.state->add_log(
                    i18n::format_named(i18n::translate("The recording as it was made is kept as {file}"),
                                       {{"file", file_name_text(*moved)}}));
            else
                c.records.state->add_log(i18n::format_named(
                    i18n::translate(
                        "The recording as it was made couldn't be renamed ({error}); it stays as {file}"),
                    {{"error", i18n::io_error_text(moved.error())}, {"file", name}}));
        }
    }
}

}  // namespace

// A stop wins over a failure: once the outcome is RunStopped, the error is dropped.
void record_run_error(RunState& state, engine::RunError error) {
    state.update([&](VideoProgress& p) {
        if (std::holds_alternative<RunStopped>(p.outcome)) return;
        p.outcome = RunFailed{std::move(error)};
        p.speed = 0;
    });
}

void record_saved(FinishContext& c, const fs::path& file, std::vector<SubtitleResult> subtitles,
                  std::vector<fs::path> chapter_files) {
    record_saved_file(*c.records.state, c.job.file_marker, file, std::move(chapter_files),
                      [&](VideoProgress& p) { p.subtitle_results = std::move(subtitles); });
}

// Moves the recording aside, writes an MP4 under the recording's own name and checks it.
// NotSetAside means the recording wasn't moved, NotMade that it is kept under its new name without
// an MP4, and Made with a kept path that the MP4 didn't pass the check and both files exist.
RemuxOutcome remux_recording(const fs::path& recording, const fs::path& ffmpeg, RunState& state) {
    if (!recording.has_parent_path() || !recording.has_stem() || !recording.has_extension())
        return remux::NotSetAside{
            platform::IoError::because(platform::IoErrorKind::InvalidInput, "it has no name")};
    const fs::path folder = recording.parent_path();
    const std::string stem = recording.stem().string();
    // The extension includes its dot, so ".MP4" becomes "mp4". The check above guarantees at least
    // one character to skip.
    std::string ending = platform::to_ascii_lower(recording.extension().string().substr(1));
    std::error_code ec;
    // Read before the move, while the recording is still under this path. An unreadable size
    // becomes 0 and doesn't stop the work.
    std::uint64_t size = fs::file_size(recording, ec);
    if (ec) size = 0;
    // Has to come before finish_recording: the MP4 is made from the same folder, stem and ending,
    // so the recording must give up its name first.
    auto aside = keep_aside(recording, folder, stem, "ts", false);
    if (!aside) return remux::NotSetAside{aside.error()};
    state.add_log(i18n::format_named(
        i18n::translate(
            "{file} is the recording as it was made (MPEG-TS): kept as {aside} while it is made an MP4"),
        {{"file", file_name_text(recording)}, {"aside", file_name_text(*aside)}}));
    const std::vector<RecordingPiece> pieces = {{*aside, size}};
    auto made = finish_recording(ffmpeg, pieces, folder, stem, ending);
    if (!made) {
        state.add_log(not_made_mp4(made.error()));
        return remux::NotMade{*aside};
    }
    // The MPEG-TS file is the only full copy until the check succeeds, so it is kept and its path
    // returned for the caller to act on.
    if (!check_recording_streams(ffprobe_beside(ffmpeg), *made, pieces)) return remux::Made{*made, *aside};
    // Failing to delete the MPEG-TS file is only logged; the MP4 holds everything, so the result
    // is still Made without a kept file.
    if (std::optional<platform::IoError> error = remove_with_retry(*aside))
        state.add_log(i18n::format_named(
            i18n::translate("The recording is saved, but its MPEG-TS {path} couldn't be removed ({error})"),
            {{"path", platform::lossy_utf8(aside->string())}, {"error", i18n::io_error_text(*error)}}));
    return remux::Made{*made, std::nullopt};
}

namespace {

// The stream files of a merged download ("{stem}.f{id}.{ending}"), removed once the file holds them all.
void settle_stream_files(FinishContext& c, const OutputStem& out, const fs::path& finished,
                         const std::optional<std::string>& chosen) {
    std::optional<std::vector<std::string>> ids = chosen_stream_ids(chosen);
    // With fewer than two ids nothing was merged, and without a finished regular file there is
    // nothing to compare the streams with. In both cases the stream files are left alone.
    if (!ids || ids->size() < 2 || !regular_file(finished)) return;
    std::vector<RecordingPiece> streams;
    for (const std::string& id : *ids)
        for (std::string_view ending : media_endings) {
            // The ending of a stream isn't known from its id, so every media ending is tried. With
            // the stem "clip" and the id "137", "clip.f137.mp4" is one of the candidates.
            fs::path p = out.folder / (out.stem + ".f" + id + "." + std::string(ending));
            std::error_code ec;
            if (!regular_file(p)) continue;
            // An id that is listed twice leads to the same path, which must be checked and removed
            // just once.
            if (std::none_of(streams.begin(), streams.end(),
                             [&](const RecordingPiece& r) { return r.path == p; }))
                streams.push_back({p, static_cast<std::uint64_t>(fs::file_size(p, ec))});
        }
    if (streams.empty()) return;
    const std::optional<fs::path>& ffmpeg = c.records.control->ffmpeg;
    // The streams are deleted together or not at all: if the check doesn't confirm the finished
    // file, all of them stay and are named in the log.
    if (!check_recording_streams(ffmpeg ? ffprobe_beside(*ffmpeg) : std::nullopt, finished, streams)) {
        c.records.state->add_log(i18n::format_named(
            i18n::translate("The video may not hold all of its streams, so they are kept beside it: {files}"),
            {{"files", joined(piece_file_names(streams))}}));
        return;
    }
    for (const RecordingPiece& r : streams)
        if (std::optional<platform::IoError> error = remove_with_retry(r.path))
            c.records.state->add_log(i18n::format_named(
                i18n::translate("The video is saved, but its stream {path} couldn't be removed ({error})"),
                {{"path", platform::lossy_utf8(r.path.string())}, {"error", i18n::io_error_text(*error)}}));
}

void remove_subtitle_leftovers(const OutputStem& out) {
    std::vector<fs::path> listing;
    // The dot belongs to the prefix: for "Clip" it is "clip.", which matches "Clip.en.vtt" but not
    // "Clip 2.en.vtt".
    const std::string prefix = platform::to_ascii_lower(out.stem + ".");
    std::error_code ec;
    // The names are collected first and removed afterwards, so the folder doesn't change while it
    // is being read. An error while listing ends the loop quietly with what was found so far.
    for (fs::directory_iterator it(out.folder, ec), end; !ec && it != end; it.increment(ec))
        if (platform::to_ascii_lower(it->path().filename().string()).starts_with(prefix))
            listing.push_back(it->path());
    // The prefix alone would also match the video itself; subtitle_leftovers picks from the
    // listing what may go.
    for (const fs::path& p : subtitle_leftovers(listing, prefix)) remove_if_present(p);
}

// A recorded live stream: its copies kept, the file made an MP4, its streams and subtitle leftovers settled.
fs::path finish_live_file(FinishContext& c, const std::vector<std::string>& live_args,
                          const AttemptSaved& saved) {
    // Uses the arguments of the live attempt, not those in the context, to find the output name.
    std::optional<OutputStem> out = output_stem(live_args);
    if (!out) return saved.file;
    keep_recording_copies(c, *out, saved.file);
    fs::path finished = saved.file;
    const std::optional<fs::path>& ffmpeg = c.records.control->ffmpeg;
    // Without ffmpeg the file stays as it was recorded and is reported under the saved name.
    if (ffmpeg && is_mp4_named_ts(saved.file))
        finished = settle_remux_outcome(saved.file, remux_recording(saved.file, *ffmpeg, *c.records.state),
                                        *c.records.state);
    // Comes after the remux, because the streams have to be compared with the file that will be
    // reported.
    settle_stream_files(c, *out, finished, saved.chosen_formats);
    if (std::find(live_args.begin(), live_args.end(), "--convert-subs") != live_args.end())
        remove_subtitle_leftovers(*out);
    return finished;
}

}  // namespace

void finish_saved(FinishContext& c, AttemptSaved saved) {
    RunControl& control = *c.records.control;
    if (saved.live_args) {
        // The flags and the outcome change while the slot's mutex is held, so code that takes the
        // same mutex sees them together. The lock ends with this block, before release_helper_slot
        // is called.
        std::lock_guard slot_lock(c.records.slot->mutex);
        // No further attempt is to follow a finished live recording. end_run clears the other two
        // flags later but not this one.
        control.stop_requested.exchange(true);
        control.file_made.exchange(true);
        control.finishing.exchange(true);
        c.records.state->update([](VideoProgress& p) {
            if (std::holds_alternative<RunStopped>(p.outcome)) p.outcome = RunRunning{};
        });
    }
    release_helper_slot(*c.records.slot);
    // no_cookies alone isn't enough: the note is written only if the job's lookup would have used
    // cookies.
    if (c.no_cookies && uses_cookies(c.job.lookup_args, c.job.settings)) {
        c.records.state->add_log(std::string(i18n::translate("Downloaded without the browser's cookies")));
        log::info(kLogTarget, "A video was downloaded without the browser's cookies");
    }
    if (c.selector_override && saved.chosen_formats)
        c.records.state->add_log(i18n::format_named(i18n::translate("Downloaded {formats} instead"),
                                                    {{"formats", *saved.chosen_formats}}));
    // The file is saved: a stop that came after it (during the subtitles' wait, say) keeps it saved.
    c.records.state->update([](VideoProgress& p) {
        if (std::holds_alternative<RunStopped>(p.outcome)) p.outcome = RunRunning{};
    });
    fs::path finished = saved.file;
    // A live recording goes through its own steps and gets no cover, even if the job asks for one.
    if (saved.live_args)
        finished = finish_live_file(c, *saved.live_args, saved);
    else if (c.job.embed_cover)
        embed_cover(saved.file, saved.cover_sources, control.ffmpeg,
                    c.job.own_fetch ? &*c.job.own_fetch : nullptr, *c.records.state);
    // The subtitles and chapter files are moved out of saved here, so this has to stay the last
    // use of it.
    record_saved(c, finished, std::move(saved.subtitles), std::move(saved.chapter_files));
}

namespace {

// Holds a file or an error. Neither being set means that nothing was found, and
// finish_stopped_recording then records a plain stop.
struct RecordingResult {
    std::optional<fs::path> file;
    std::optional<engine::RunError> error;
};

std::vector<RecordingPiece> as_pieces(const std::vector<PartFile>& parts) {
    std::vector<RecordingPiece> pieces;
    for (const PartFile& p : parts) pieces.push_back({p.path, p.size});
    return pieces;
}

// The MP4 made of the parts holds all of them: they go; else the MPEG-TS ones are kept beside it.
void settle_parts(FinishContext& c, const OutputStem& out, const fs::path& mp4,
                  const std::vector<RecordingPiece>& pieces) {
    RunState& state = *c.records.state;
    // Needs ffmpeg to be set; keep_parts calls this only after making the MP4 with it.
    if (check_recording_streams(ffprobe_beside(*c.records.control->ffmpeg), mp4, pieces)) {
        for (const RecordingPiece& p : pieces)
            if (std::optional<platform::IoError> error = remove_with_retry(p.path))
                state.add_log(i18n::format_named(
                    i18n::translate(
                        "The recording is saved, but its unfinished file {path} couldn't be removed "
                        "({error})"),
                    {{"path", platform::lossy_utf8(p.path.string())},
                     {"error", i18n::io_error_text(*error)}}));
        return;
    }
    std::vector<std::string> kept;
    for (const RecordingPiece& p : pieces) {
        // A part that isn't MPEG-TS can't be given a "ts" name, so it stays where it is and is
        // listed as such.
        if (!is_mpeg_ts_file(p.path)) {
            kept.push_back(
                i18n::format_named(i18n::translate("{file} (as it is)"), {{"file", file_name_text(p.path)}}));
            continue;
        }
        auto moved = keep_aside(p.path, out.folder, out.stem, "ts", false);
        if (moved)
            kept.push_back(file_name_text(*moved));
        else
            state.add_log(i18n::format_named(
                i18n::translate("The MP4 doesn't hold all of the recording (it plays shorter, or one of its "
                                "streams starts later or ends sooner), and the recording {file} couldn't be "
                                "renamed ({error}); it stays as {file}"),
                {{"file", file_name_text(p.path)}, {"error", i18n::io_error_text(moved.error())}}));
    }
    // Holds the parts that were renamed or left as they are. One that couldn't be renamed has its
    // own log line above, so the list can be empty.
    if (!kept.empty()) state.add_log(kept_beside_too(joined(kept)));
}

// Needs at least one part, since the first is taken without a check. It tries an MP4 of all parts
// first; if that isn't possible, a single MPEG-TS part is saved under a new name, while several
// parts are an error.
RecordingResult keep_parts(FinishContext& c, const OutputStem& out, const std::vector<PartFile>& parts) {
    const std::vector<RecordingPiece> pieces = as_pieces(parts);
    if (parts.size() > 1)
        c.records.state->add_log(i18n::format_named(
            i18n::translate("The recording came in {count} parts: {files}"),
            {{"count", std::to_string(parts.size())}, {"files", joined(piece_file_names(pieces))}}));
    std::optional<RecordingFailure> reason;
    if (const std::optional<fs::path>& ffmpeg = c.records.control->ffmpeg) {
        auto made = finish_recording(*ffmpeg, pieces, out.folder, out.stem, "mp4");
        if (made) {
            settle_parts(c, out, *made, pieces);
            return {*made, std::nullopt};
        }
        // Stays empty when there is no ffmpeg, which is how parts_not_joined chooses between its
        // two messages.
        reason = made.error();
    }
    // Several parts can't be reported as one saved file, so they stay untouched and the error
    // lists their paths.
    if (parts.size() > 1) return {std::nullopt, parts_not_joined(reason, pieces)};
    const fs::path& part = parts.front().path;
    if (reason) c.records.state->add_log(not_made_mp4(*reason));
    // Without an MP4 only MPEG-TS can be kept as a recording; a part in another format ends the
    // run with an error and isn't renamed.
    if (!is_mpeg_ts_file(part)) return {std::nullopt, recording_not_ts(part)};
    auto moved = keep_aside(part, out.folder, out.stem, "ts", true);
    if (!moved) return {std::nullopt, recording_not_renamed(part, moved.error())};
    return {*moved, std::nullopt};
}

}  // namespace

void finish_stopped_recording(FinishContext& c, const std::optional<fs::path>& recording) {
    release_helper_slot(*c.records.slot);
    RecordingResult result;
    if (std::optional<OutputStem> out = output_stem(c.download_args)) {
        std::vector<PartFile> parts = leftover_part_files(out->folder, out->stem);
        // Empty parts are dropped first. Otherwise a part of 0 bytes would send the run into
        // keep_parts and hide a finished recording that the branches below would find.
        std::erase_if(parts, [](const PartFile& p) { return p.size == 0; });
        // The order of preference is unfinished parts, then the recording the attempt reported,
        // then whatever file the arguments lead to.
        if (!parts.empty())
            result = keep_parts(c, *out, parts);
        else if (recording && regular_file(*recording))
            result.file = *recording;
        else
            result.file = find_made_file(c.download_args);
        const std::optional<fs::path>& ffmpeg = c.records.control->ffmpeg;
        // keep_parts has already tried to make an MP4 of the parts, so this is for a file found
        // whole that holds MPEG-TS under an MP4 name.
        if (parts.empty() && result.file && ffmpeg && is_mp4_named_ts(*result.file))
            result.file = settle_remux_outcome(
                *result.file, remux_recording(*result.file, *ffmpeg, *c.records.state), *c.records.state);
    }
    if (result.error) {
        // Writes the failure even over RunStopped, unlike record_run_error. The run was stopped on
        // purpose, and the user still has to learn that the recording couldn't be saved.
        c.records.state->update([&](VideoProgress& p) {
            p.speed = 0;
            p.outcome = RunFailed{*result.error};
        });
    } else if (result.file) {
        record_saved(c, *result.file, {}, {});
    } else {
        // Nothing usable was left on disk, so the run ends as stopped, without an error.
        c.records.state->update([](VideoProgress& p) {
            p.speed = 0;
            p.outcome = RunStopped{};
        });
    }
}

void finish_failed_with_streams(FinishContext& c, const AttemptFailedWithStreams& failed) {
    release_helper_slot(*c.records.slot);
    std::vector<fs::path> left;
    if (std::optional<OutputStem> out = output_stem(c.download_args)) {
        // Starts with the files found for the stem and adds the stream files of the failed formats
        // that aren't among them yet, so no path is listed twice.
        left = stem_files(out->folder, out->stem);
        for (const std::string& id : failed.format_ids)
            for (std::string_view ending : media_endings) {
                fs::path p = out->folder / (out->stem + ".f" + id + "." + std::string(ending));
                if (regular_file(p) && std::find(left.begin(), left.end(), p) == left.end())
                    left.push_back(p);
            }
        // Sorted after the search for duplicates, which goes through the list in its present
        // order; the files are then shown in a stable order.
        std::sort(left.begin(), left.end());
    }
    c.records.state->update([&](VideoProgress& p) {
        // A stopped run keeps its outcome, and the list of leftover files isn't stored for it.
        if (std::holds_alternative<RunStopped>(p.outcome)) return;
        p.speed = 0;
        p.phase = RunPhase::Downloading;
        p.left_files = std::move(left);
        p.outcome = RunFailed{failed.error};
    });
}

}  // namespace kzo::tools
