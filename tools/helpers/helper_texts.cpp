/*
 * Chooses the folder helper programs run in, and works on the times, file names, error lines and
 * host text around a helper run. The folder choice is made once per process and tries the runtime
 * folder, then the data folder; a candidate is accepted only after it has been made private and
 * has taken a probe file. The text functions keep no state between calls. The probe counter is the
 * one value that changes, and it is atomic, so folder checks may run on several threads.
 */
#include "tools/helpers/helper_texts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ipc/data_folder.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkTarget = "kzo_tools::workdir";
// Process-wide: with the process id, it keeps the probe files of every helper in the process apart.
std::atomic<std::uint64_t> g_probe{0};

// lstat doesn't follow a final symbolic link, so a link to a private folder is refused. The
// permission bits must be exactly 0700: 0750 fails because the group can read the folder, and 0500
// fails too.
bool private_folder_of_ours(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

std::string two(std::uint32_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

bool is_white_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Expects a message, a colon and a space, then a path in single or double quotes, as Python prints
// an OSError. The quote must directly follow the first ": ". A missing opening or closing quote
// gives nullopt, so a line that was cut off never yields half a path.
std::optional<std::string> quoted_path_after(std::string_view rest) {
    std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos || colon + 2 >= rest.size()) return std::nullopt;
    const char quote = rest[colon + 2];
    if (quote != '\'' && quote != '"') return std::nullopt;
    std::string path;
    for (std::size_t i = colon + 3; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == quote) return path;
        if (c == '\\' && i + 1 < rest.size()) {
            char next = rest[++i];
            // Only an escaped backslash or quote loses its backslash. In other escapes both
            // characters stay, so \n in the line remains a backslash and an n, and counts as two
            // bytes in path_too_long.
            if (next != '\\' && next != '\'' && next != '"') path += '\\';
            path += next;
            continue;
        }
        path += c;
    }
    return std::nullopt;
}

bool path_too_long(const std::string& path) {
    if (path.size() > 4095) return true;
    for (const auto& part : fs::path(path))
        if (part.string().size() > 255) return true;
    return false;
}

}  // namespace

bool dir_is_writable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const fs::path probe =
        folder / (".kzo-probe-" + std::to_string(::getpid()) + "-" + std::to_string(g_probe.fetch_add(1)));
    // O_EXCL makes the open fail when the name exists, even as a symbolic link, so the removal
    // below only ever follows a file created here.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe, ec);
    return true;
}

std::optional<fs::path> choose_work_dir(const std::optional<fs::path>& runtime_dir,
                                        const std::optional<fs::path>& data) {
    if (runtime_dir && private_folder_of_ours(*runtime_dir)) {
        const fs::path work = *runtime_dir / "kivodownloadmanager" / "work";
        // The folder is made before the probe because dir_is_writable refuses a path that isn't a
        // directory. A failure here moves on to the data folder without a log line of its own.
        if (platform::create_private_folder(work) && dir_is_writable(work)) return work;
    }
    if (data) {
        const fs::path work = fs::absolute(*data / "work");
        if (platform::create_private_folder(work) && dir_is_writable(work)) {
            log::info(kWorkTarget, "helpers: yt-dlp, gallery-dl and ffmpeg keep their temporary files in " +
                                       work.string());
            return work;
        }
    }
    log::warn(kWorkTarget,
              "helpers: neither the runtime folder nor KZO's data folder can be written; the helpers "
              "run where KZO does");
    return std::nullopt;
}

std::optional<fs::path> work_dir() {
    // Chosen once: the environment and the data folder are the process's from its start.
    static const std::optional<fs::path> chosen = [] {
        std::optional<fs::path> runtime;
        if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r && fs::path(r).is_absolute())
            runtime = fs::path(r);
        return choose_work_dir(runtime, ipc::data_folder());
    }();
    return chosen;
}

std::string duration_label(std::uint32_t seconds) {
    const std::uint32_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    if (seconds >= 3600) return std::to_string(h) + "h" + two(m) + "m" + two(s) + "s";
    if (m != 0) return std::to_string(m) + "m" + two(s) + "s";
    return std::to_string(s) + "s";
}

std::optional<std::uint32_t> parse_clock_time(std::string_view text) {
    while (!text.empty() && is_white_byte(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_byte(text.back())) text.remove_suffix(1);
    std::uint64_t value = 0;
    int pieces = 0;
    for (std::size_t start = 0;;) {
        std::size_t colon = text.find(':', start);
        std::string_view piece = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
        // Nine digits at most keep std::stoull within range, and the digits-only test keeps out
        // signs and letters. The test for an empty piece refuses "", ":30" and "1:".
        if (piece.empty() || piece.size() > 9 ||
            piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const std::uint64_t n = std::stoull(std::string(piece));
        // Only the first piece may exceed 59: "62:05" is 62 * 60 + 5 = 3725, while "1:75" is
        // refused.
        if (pieces > 0 && n > 59) return std::nullopt;
        value = value * 60 + n;
        if (++pieces > 3) return std::nullopt;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (value >= (std::uint64_t(1) << 32)) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string cut_part_name(std::string_view name, std::uint32_t from, std::uint32_t to) {
    const std::string tag = "(" + duration_label(from) + "-" + duration_label(to) + ")";
    std::string_view stem = name;
    std::optional<std::string_view> extension;
    std::size_t dot = name.rfind('.');
    // A short tail after the last dot counts as the extension. "Vol. 2" has a space there and
    // ".mp4" begins with its dot, so both stay whole as the stem. A name ending in a dot has an
    // empty extension and gets the dot back after the tag.
    if (dot != std::string_view::npos && dot != 0 && name.size() - dot - 1 <= 5 &&
        name.substr(dot + 1).find(' ') == std::string_view::npos) {
        extension = name.substr(dot + 1);
        stem = name.substr(0, dot);
    }
    stem = platform::trim_unicode_space_end(stem);
    if (stem.ends_with(tag)) return std::string(name);
    std::string out = std::string(stem) + " " + tag;
    if (extension) out += "." + std::string(*extension);
    return out;
}

std::optional<fs::path> too_long_path_in_error(std::string_view line) {
    struct Marker {
        std::string_view text;
        bool always;
    };
    // A marker with always set is enough once a quoted path follows it; for the others the path
    // must also break a length limit. The first marker with an acceptable path wins, and one
    // without a readable path lets the search go on.
    static constexpr Marker kMarkers[] = {{"[WinError 206] ", true},
                                          {"[Errno 36] ", true},
                                          {"[Errno 63] ", true},
                                          {"[Errno 2] ", false},
                                          {"[Errno 22] ", false}};
    for (const Marker& m : kMarkers) {
        std::size_t at = line.find(m.text);
        if (at == std::string_view::npos) continue;
        auto path = quoted_path_after(line.substr(at + m.text.size()));
        if (!path) continue;
        if (m.always || path_too_long(*path)) return fs::path(*path);
    }
    return std::nullopt;
}

std::pair<fs::path, bool> numbered_folder(const fs::path& dir, std::string_view name, std::uint32_t n) {
    fs::path candidate = dir / (n == 1 ? std::string(name) : std::string(name) + "-" + std::to_string(n));
    struct stat st {};
    // lstat finds a dangling symbolic link too, so a name held by one isn't reported as free.
    return {candidate, ::lstat(candidate.c_str(), &st) != 0};
}

std::optional<fs::path> next_free_folder(const fs::path& dir, std::string_view name, std::uint32_t first,
                                         std::uint32_t last) {
    // The counter has 64 bits so that the loop can end when last is the largest 32-bit value; a
    // 32-bit n would wrap to 0 and go round again. With first above last nothing is tried.
    for (std::uint64_t n = first; n <= last; ++n) {
        auto [candidate, free] = numbered_folder(dir, name, static_cast<std::uint32_t>(n));
        if (free) return candidate;
    }
    return std::nullopt;
}

bool needs_escaping(std::string_view text) {
    // The percent sign passes, so text that is already percent-encoded isn't reported. A space, a
    // double quote or a non-ASCII byte is.
    constexpr std::string_view kPass = "-._~:/?#[]@!$&'()*+,;=%";
    for (unsigned char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  kPass.find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) return true;
    }
    return false;
}

std::string alnum_key(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A byte that starts no character counts as U+FFFD, which is dropped.
        const platform::CodePoint next = platform::next_code_point(text, i);
        i += next.length;
        const auto c = static_cast<UChar32>(next.value);
        const std::int32_t category = u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK);
        const bool numeric = (category & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
        if (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && !numeric) continue;
        // Each character alone: its own mapping, never one that depends on its neighbours.
        icu::UnicodeString one(c);
        // The root locale keeps the key the same for every user: under Turkish rules "I" would
        // become a dotless i. toUTF8String appends to out.
        one.toLower(icu::Locale::getRoot()).toUTF8String(out);
    }
    return out;
}

}  // namespace kzo::tools
