/*
 * Turns a finished download into the run's recorded outcome. record_saved_file first lets
 * correct_misnamed_file settle the name, then reads the size, gathers the subtitles and marks the
 * files under that name, and last writes everything to the run state in one locked update. The
 * disk work is done before the lock is taken, so readers of the progress do not wait for it.
 * subtitle_leftovers works on a listing its caller supplies and deletes nothing itself.
 */
#include "tools/runs/saved_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "platform/text/text.hpp"
#include "tools/runs/recordings.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

bool is_subtitle_ending(std::string_view ending) {
    std::string lower = platform::to_ascii_lower(ending);
    return lower == "srt" || lower == "vtt" || lower == "ass" || lower == "ttml";
}

// An error other than a missing file gives a type that differs from not_found, so a path that
// cannot be examined counts as taken.
bool exists_at_all(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

fs::path correct_misnamed_file(const fs::path& saved) {
    std::string ending = platform::to_ascii_lower(saved.extension().string());
    if (ending != ".mp4" && ending != ".m4a") return saved;
    std::string head = first_bytes(saved);
    if (head.empty()) return saved;
    std::optional<MediaKind> kind = sniff_media_kind(head);
    if (!kind) return saved;
    const std::string stem = saved.stem().string();
    const std::string_view right = media_kind_ending(*kind);
    // For "clip.mp4" holding MPEG-TS the names tried are "clip.ts", "clip (2).ts" and so on to
    // "clip (99).ts"; with all of them taken the file keeps its name.
    for (int n = 1; n <= 99; ++n) {
        fs::path candidate = saved.parent_path() / (n == 1 ? fmt::format("{}.{}", stem, right)
                                                           : fmt::format("{} ({}).{}", stem, n, right));
        if (exists_at_all(candidate)) continue;
        // One attempt at the first free name, never over a file that appeared meanwhile.
        if (rename_no_replace(saved, candidate, std::chrono::milliseconds(0))) return candidate;
        return saved;
    }
    return saved;
}

std::vector<fs::path> subtitle_files_beside(const fs::path& saved) {
    std::vector<fs::path> found;
    const fs::path folder = saved.parent_path();
    const std::string stem = saved.stem().string();
    if (folder.empty() || stem.empty()) return found;
    const std::string prefix = stem + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (path == saved || !name.starts_with(prefix) || !it->is_regular_file(ec)) continue;
        std::size_t dot = name.rfind('.');
        // The prefix ends in a dot, so rfind has found one. "clip.srt" and "clip.en.srt" both
        // match for "clip.mp4".
        if (is_subtitle_ending(std::string_view(name).substr(dot + 1))) found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void record_saved_file(RunState& state, const std::shared_ptr<const FileMarker>& marker,
                       const fs::path& given, std::vector<fs::path> chapter_files,
                       const std::function<void(VideoProgress&)>& also) {
    const fs::path saved = correct_misnamed_file(given);
    std::error_code ec;
    const std::uint64_t size = fs::file_size(saved, ec);
    const bool size_known = !ec;
    std::vector<fs::path> subtitles = subtitle_files_beside(saved);
    if (marker && *marker) {
        if (regular_file(saved)) (*marker)(saved);
        for (const fs::path& s : subtitles)
            if (regular_file(s)) (*marker)(s);
    }
    state.update([&](VideoProgress& p) {
        // A stop that came while the file was finished stands.
        if (std::holds_alternative<RunStopped>(p.outcome)) return;
        p.speed = 0;
        p.subtitle_files = std::move(subtitles);
        p.chapter_files = std::move(chapter_files);
        // With the size unknown, the byte counts from the transfer stay.
        if (size_known) {
            p.total = size;
            p.bytes_done = size;
        }
        // The callback runs before RunDone is set and with the mutex held: it must change the
        // record it is given and not call the run state, whose mutex is not recursive.
        if (also) also(p);
        p.outcome = RunDone{saved};
    });
}

std::vector<fs::path> subtitle_leftovers(const std::vector<fs::path>& listing, std::string_view prefix) {
    std::vector<fs::path> leftovers;
    for (const fs::path& entry : listing) {
        std::string name = platform::to_ascii_lower(platform::lossy_utf8(entry.filename().string()));
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        std::size_t dot = rest.find('.');
        // With the prefix "clip.", "clip.en.vtt" leaves "en.vtt" and goes on, while "clip.vtt" has
        // no language part and "clip.en.x.vtt" has the ending "x.vtt"; both of these are passed
        // over.
        if (dot == std::string_view::npos || dot == 0) continue;
        std::string_view ending = rest.substr(dot + 1);
        if (ending != "vtt" && ending != "ass" && ending != "ttml") continue;
        fs::path srt = entry;
        srt.replace_extension(".srt");
        std::error_code ec;
        std::uint64_t size = fs::file_size(srt, ec);
        // With the srt missing or empty, this file may be the one copy of the subtitles, so it is
        // not listed.
        if (!ec && size > 0) leftovers.push_back(entry);
    }
    return leftovers;
}

}  // namespace kzo::tools
