/*
 * Finds, keeps aside and removes the files a yt-dlp run leaves in its output folder. The folder
 * and stem that output_stem reads from the arguments have the form stem_files and keep_aside take,
 * and leftover_part_files narrows the result of stem_files. The file tests use lstat, so a
 * symbolic link is judged as a link and not by its target. Nothing is kept between calls; the two
 * retrying functions put the calling thread to sleep between attempts.
 */
#include "tools/runs/run_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "safesave/rename.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/video/file_names.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kExtTail = ".%(ext)s";
constexpr auto kRetryFor = 10s;
constexpr auto kRetryEvery = 100ms;

// Turns each "%%" into one "%" from left to right: "50%%" gives "50%" and "%%%%" gives "%%". A
// single "%" passes through, so other template fields stay as written.
std::string unescape_percent(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

bool is_regular_not_link(const fs::path& path, std::uint64_t* size = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// A dangling symbolic link counts as taken too, since lstat does not follow it. A failed lstat
// counts as free, and the rename that refuses to replace has the last word.
bool exists_any(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<OutputStem> output_stem(const std::vector<std::string>& args) {
    auto o = std::find(args.begin(), args.end(), "-o");
    if (o == args.end() || o + 1 == args.end()) return std::nullopt;
    fs::path tmpl(*(o + 1));
    std::string name = platform::lossy_utf8(tmpl.filename().string());
    if (name.size() < kExtTail.size() || !name.ends_with(kExtTail)) return std::nullopt;
    if (!tmpl.has_parent_path()) return std::nullopt;
    return OutputStem{fs::path(unescape_percent(tmpl.parent_path().string())),
                      unescape_percent(name.substr(0, name.size() - kExtTail.size()))};
}

std::vector<fs::path> stem_files(const fs::path& folder, std::string_view stem) {
    std::vector<fs::path> found;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, and an error midway ends the walk with
    // the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (!is_regular_not_link(path)) continue;
        if (is_download_file(path.filename().string(), stem, true)) found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<PartFile> leftover_part_files(const fs::path& folder, std::string_view stem) {
    std::vector<PartFile> parts;
    for (const fs::path& path : stem_files(folder, stem)) {
        // yt-dlp names its fragments "<name>.part-Frag<N>": the test ignores letter case.
        std::string name = platform::to_ascii_lower(path.filename().string());
        if (!name.ends_with(".part") || name.ends_with(".kzo.part") || name.find(".part-frag") != name.npos)
            continue;
        std::uint64_t size = 0;
        // The size is read anew, and a file that vanished or stopped being a regular file since
        // the listing is left out.
        if (is_regular_not_link(path, &size)) parts.push_back(PartFile{path, size});
    }
    std::sort(parts.begin(), parts.end(),
              [](const PartFile& a, const PartFile& b) { return a.path < b.path; });
    return parts;
}

platform::IoResult<fs::path> keep_aside(const fs::path& file, const fs::path& folder, std::string_view stem,
                                        std::string_view ending, bool plain_first) {
    const auto deadline = std::chrono::steady_clock::now() + kRetryFor;
    const std::string s(stem), e(ending);
    // Each round looks for a free name again, so a name taken between the test and the rename
    // costs one more round and not the other file. With "clip", "ts" and a taken plain name, the
    // next one tried is "clip (recording 1).ts".
    while (true) {
        std::optional<fs::path> candidate;
        if (plain_first && !exists_any(folder / (s + "." + e))) candidate = folder / (s + "." + e);
        for (int n = 1; !candidate && n <= 999; ++n) {
            fs::path p = folder / (s + " (recording " + std::to_string(n) + ")." + e);
            if (!exists_any(p)) candidate = p;
        }
        platform::IoResult<void> moved = candidate
                                             ? safesave::rename_no_replace(file, *candidate)
                                             : std::unexpected(platform::IoError::make(
                                                   platform::IoErrorKind::AlreadyExists, "no free name"));
        if (moved) return *candidate;
        // Tested after the attempt, so at least one is made and the caller gets the last error.
        if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(moved.error());
        std::this_thread::sleep_for(kRetryEvery);
    }
}

std::string file_name_text(const fs::path& path) {
    return platform::lossy_utf8(path.filename().string());
}

std::optional<platform::IoError> remove_if_present(const fs::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return platform::IoError::from_errno(errno);
}

std::optional<platform::IoError> remove_with_retry(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + kRetryFor;
    while (true) {
        std::optional<platform::IoError> error = remove_if_present(path);
        // Any error is retried, not just a busy file, so a lasting one such as a missing
        // permission takes the full ten seconds to come back.
        if (!error || std::chrono::steady_clock::now() >= deadline) return error;
        std::this_thread::sleep_for(kRetryEvery);
    }
}

bool is_mp4_named_ts(const fs::path& path) {
    std::string ext = platform::to_ascii_lower(path.extension().string());
    if (ext != ".mp4" && ext != ".m4a") return false;
    return is_regular_not_link(path) && is_mpeg_ts_file(path);
}

// "clip.mp4" gives "clip.temp.mp4", keeping the ending last; "clip" gives "clip.temp". A name like
// ".mp4" has no extension by the library's rules and gives ".mp4.temp".
fs::path processing_temp_name(const fs::path& path) {
    if (path.has_stem() && path.has_extension() && path.stem() != "")
        return path.parent_path() / (path.stem().string() + ".temp" + path.extension().string());
    return fs::path(path.string() + ".temp");
}

}  // namespace kzo::tools
