/*
 * Clears the way before yt-dlp records a live stream again. The leftover ".part" files of the
 * output stem are listed twice: the first pass deletes empty ones that yt-dlp couldn't continue,
 * the second collects those with content, checks that each is MPEG-TS and only then moves them
 * aside. The first failure there ends the work with an error for the run; without an output stem
 * there is nothing to do.
 */
#include "tools/runs/live_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/runs/run_files.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

engine::RunError not_ts(const fs::path& path) {
    return engine::RunError::Message{
        "An earlier recording of this live stream wasn't finished: {path} "
        "isn't MPEG-TS, so it can't be kept aside; move or rename it, "
        "then resume",
        {{"path", platform::lossy_utf8(path.string())}}};
}

engine::RunError not_kept_aside(const fs::path& path, const std::string& error) {
    return engine::RunError::Message{
        "An earlier recording of this live stream wasn't finished: {path} "
        "couldn't be kept aside ({error}); move or rename it, then resume",
        {{"path", platform::lossy_utf8(path.string())}, {"error", error}}};
}

// yt-dlp can still continue it: its ".ytdl" record or its fragments lie beside it.
bool continuable(const PartFile& part, const std::vector<std::string>& names) {
    // Both sides are in lower case, since the caller lowers the names too. For "Show.mp4.part"
    // this looks for "show.mp4.ytdl" or a name starting with "show.mp4.part-frag".
    std::string name = platform::to_ascii_lower(file_name_text(part.path));
    std::string base = name.ends_with(".part") ? name.substr(0, name.size() - 5) : name;
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return n == base + ".ytdl" || n.starts_with(name + "-frag");
    });
}

}  // namespace

std::expected<void, engine::RunError> handle_unfinished_live(const std::vector<std::string>& args,
                                                             RunState& state) {
    std::optional<OutputStem> out = output_stem(args);
    if (!out) return {};
    std::vector<std::string> names;
    for (const fs::path& p : stem_files(out->folder, out->stem))
        names.push_back(platform::to_ascii_lower(file_name_text(p)));
    for (const PartFile& part : leftover_part_files(out->folder, out->stem)) {
        if (continuable(part, names) || part.size != 0) continue;
        struct stat st {};
        // The size is read anew just before deleting, as the listed one may be out of date. lstat
        // looks at a link itself, not at its target.
        if (::lstat(part.path.c_str(), &st) != 0 || st.st_size != 0) continue;
        if (::unlink(part.path.c_str()) == 0)
            state.add_log(i18n::format_named(
                i18n::translate("Removed the empty unfinished file {file} left by an earlier run"),
                {{"file", file_name_text(part.path)}}));
    }
    std::vector<PartFile> kept;
    for (PartFile& part : leftover_part_files(out->folder, out->stem))
        if (part.size != 0) kept.push_back(std::move(part));
    // All files are checked before the first one moves, so a file of another kind stops the run
    // with no recording renamed.
    for (const PartFile& part : kept)
        if (!is_mpeg_ts_file(part.path)) return std::unexpected(not_ts(part.path));
    for (const PartFile& part : kept) {
        auto moved = keep_aside(part.path, out->folder, out->stem, "ts", false);
        if (!moved) return std::unexpected(not_kept_aside(part.path, moved.error().text));
        state.add_log(i18n::format_named(i18n::translate("The earlier recording was kept as {file}"),
                                         {{"file", file_name_text(*moved)}}));
    }
    return {};
}

}  // namespace kzo::tools
