/*
 * Settles a video run once its attempts are over, in one of three ways: a saved file, a stopped
 * recording, or a failure that left streams behind. Each finish function releases the helper slot
 * before it looks for or renames files, and writes the outcome into RunState last. Saved files and
 * rescued recordings both end in record_saved. The output stem taken from the arguments decides
 * which files in the folder belong to the run.
 */
#include "tools/runs/video_finish.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "platform/log.hpp"
#include "platform/text.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/ytdlp_args.hpp"
#include "tools/video/file_names.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::video";

// lstat doesn't follow symbolic links, so a link is refused even when it points to a regular file.
bool regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

bool is_subtitle_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == name.npos) return false;
    // The text after the last dot decides, in lower case: "Talk.en.VTT" is looked up as "vtt".
    std::string ext = platform::to_ascii_lower(name.substr(dot + 1));
    return std::find(subtitle_endings.begin(), subtitle_endings.end(), ext) != subtitle_endings.end();
}

// Copies of a live recording yt-dlp left as MPEG-TS under container names beside the saved file.
void keep_recording_copies(FinishContext& c, const OutputStem& out, const fs::path& saved) {
    for (std::string_view ending : media_endings) {
        // A copy already named ".ts" has the ending it would be given.
        if (ending == "ts") continue;
        for (const std::string& name :
             {out.stem + "." + std::string(ending), out.stem + ".orig." + std::string(ending)}) {
            fs::path path = out.folder / name;
            // The saved file itself is left alone even when its content is MPEG-TS, because the
            // outcome will point to it by this name.
            if (name == saved.filename().string() || !regular_file(path) || !looks_like_mpeg_ts(path))
                continue;
            // A failed rename is only logged: the video is saved all the same, and the copy keeps
            // its old name.
            auto moved = keep_aside(path, out.folder, out.stem, "ts", false);
            if (moved)
                c.records.state->add_log("The recording as it was made is kept as " + file_name_text(*moved));
            else
                c.records.state->add_log("The recording as it was made couldn't be renamed (" +
                                         moved.error().text + "); it stays as " + name);
        }
    }
}

}  // namespace

// A stop recorded earlier wins: the failure is dropped and the outcome stays RunStopped.
void record_run_error(RunState& state, const std::string& text) {
    state.update([&](VideoProgress& p) {
        if (std::holds_alternative<RunStopped>(p.outcome)) return;
        p.outcome = RunFailed{text};
        p.speed = 0;
    });
}

void record_saved(FinishContext& c, const fs::path& file, std::vector<SubtitleResult> subtitles,
                  std::vector<fs::path> chapter_files) {
    std::vector<fs::path> subtitle_files;
    // Subtitles are collected from the folder by stem and ending, not from the results passed in.
    // Without an output stem the list stays empty.
    if (std::optional<OutputStem> out = output_stem(c.download_args))
        for (const fs::path& p : stem_files(out->folder, out->stem))
            if (p != file && is_subtitle_name(p.filename().string())) subtitle_files.push_back(p);
    // Both the pointer and the function in it may be empty; calling an empty std::function would
    // throw. Marking comes before the update, so the files are already marked when the outcome
    // becomes RunDone.
    if (c.job.file_marker && *c.job.file_marker) {
        (*c.job.file_marker)(file);
        for (const fs::path& p : subtitle_files) (*c.job.file_marker)(p);
    }
    // A stop that came after the file was saved keeps it saved: the follow-ups still run.
    c.records.state->update([&](VideoProgress& p) {
        p.outcome = RunDone{file};
        p.speed = 0;
        p.subtitle_files = std::move(subtitle_files);
        p.subtitle_results = std::move(subtitles);
        p.chapter_files = std::move(chapter_files);
    });
}

void finish_saved(FinishContext& c, AttemptSaved saved) {
    RunControl& control = *c.records.control;
    if (saved.live_args) {
        // run_ytdlp checks stop_requested under this same mutex, so once it is set here no further
        // yt-dlp starts for the run. The guard's block has to end before release_helper_slot,
        // which locks the mutex itself.
        std::lock_guard slot_lock(c.records.slot->mutex);
        control.stop_requested.exchange(true);
        control.file_made.exchange(true);
        control.finishing.exchange(true);
        c.records.state->update([](VideoProgress& p) {
            // For a live recording the stop is how it ends, so the outcome goes back to running
            // until record_saved sets RunDone.
            if (std::holds_alternative<RunStopped>(p.outcome)) p.outcome = RunRunning{};
        });
    }
    release_helper_slot(*c.records.slot);
    if (c.no_cookies && uses_cookies(c.job.lookup_args)) {
        c.records.state->add_log("Downloaded without the browser's cookies");
        log::info(kLogTarget, "A video was downloaded without the browser's cookies");
    }
    if (c.selector_override && saved.chosen_formats)
        c.records.state->add_log("Downloaded " + *saved.chosen_formats + " instead");
    // Runs before record_saved, so the log tells of the kept copies before the run shows as done.
    if (saved.live_args)
        if (std::optional<OutputStem> out = output_stem(*saved.live_args))
            keep_recording_copies(c, *out, saved.file);
    record_saved(c, saved.file, std::move(saved.subtitles), std::move(saved.chapter_files));
}

namespace {

// At most one of the two is set. Both empty means that nothing recorded was found.
struct RecordingResult {
    std::optional<fs::path> file;
    std::optional<std::string> error;
};

// parts must not be empty, since the first one is read without a check. Several parts are never
// renamed: the result is an error listing their full paths. A single part becomes the saved file
// if it looks like MPEG-TS and can be renamed; otherwise it stays where it is and the error names
// it.
RecordingResult keep_parts(FinishContext& c, const OutputStem& out, const std::vector<PartFile>& parts) {
    std::vector<std::string> names, paths;
    for (const PartFile& p : parts) {
        names.push_back(file_name_text(p.path));
        paths.push_back(platform::lossy_utf8(p.path.string()));
    }
    if (parts.size() > 1)
        c.records.state->add_log("The recording came in " + std::to_string(parts.size()) +
                                 " parts: " + joined(names));
    // Joining the parts into an MP4 is ffmpeg's; without it they stay as they were recorded.
    const std::string reason = "there's no ffmpeg";
    if (parts.size() > 1)
        return {std::nullopt, "The recording's " + std::to_string(parts.size()) +
                                  " parts couldn't be joined into an MP4 (" + reason +
                                  "); they are kept as they are: " + joined(paths)};
    const fs::path& part = parts.front().path;
    if (c.records.control->ffmpeg)
        c.records.state->add_log("The recording couldn't be made an MP4 (" + reason +
                                 "); keeping it as MPEG-TS");
    if (!looks_like_mpeg_ts(part))
        return {std::nullopt, "The recording couldn't be finished: " + paths.front() +
                                  " isn't MPEG-TS; it is kept as it is"};
    auto moved = keep_aside(part, out.folder, out.stem, "ts", true);
    if (!moved)
        return {std::nullopt, "The recording couldn't be finished: " + paths.front() +
                                  " couldn't be renamed (" + moved.error().text + "); it is kept as it is"};
    return {*moved, std::nullopt};
}

}  // namespace

void finish_stopped_recording(FinishContext& c, const std::optional<fs::path>& recording) {
    release_helper_slot(*c.records.slot);
    RecordingResult result;
    if (std::optional<OutputStem> out = output_stem(c.download_args)) {
        std::vector<PartFile> parts = leftover_part_files(out->folder, out->stem);
        // Empty parts are dropped first, so one part with data beside an empty one is still
        // handled as a single recording, and empty parts alone fall through to the next choices.
        std::erase_if(parts, [](const PartFile& p) { return p.size == 0; });
        if (!parts.empty())
            result = keep_parts(c, *out, parts);
        else if (recording && regular_file(*recording))
            result.file = *recording;
        else
            result.file = newest_made_file(c.download_args);
    }
    if (result.error) {
        c.records.state->update([&](VideoProgress& p) {
            p.speed = 0;
            p.outcome = RunFailed{*result.error};
        });
    } else if (result.file) {
        record_saved(c, *result.file, {}, {});
    } else {
        // Nothing was recorded, so the run ends as a plain stop and not as a failure.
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
        left = stem_files(out->folder, out->stem);
        for (const std::string& id : failed.format_ids)
            for (std::string_view ending : media_endings) {
                // For the stem "Talk" and the id "137" this tries "Talk.f137.mp4" and the same
                // name with each other media ending. stem_files may have listed a file already,
                // hence the search before adding it.
                fs::path p = out->folder / (out->stem + ".f" + id + "." + std::string(ending));
                if (regular_file(p) && std::find(left.begin(), left.end(), p) == left.end())
                    left.push_back(p);
            }
        std::sort(left.begin(), left.end());
    }
    c.records.state->update([&](VideoProgress& p) {
        // After a stop neither the failure nor the list of left files is recorded.
        if (std::holds_alternative<RunStopped>(p.outcome)) return;
        p.speed = 0;
        p.phase = RunPhase::Downloading;
        p.left_files = std::move(left);
        p.outcome = RunFailed{failed.text};
    });
}

}  // namespace kzo::tools
