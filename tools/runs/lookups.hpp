#pragma once
// The questions asked of yt-dlp about a page: its command line, one run to its end within 90 s, the repair
// of page-like "ext" values in its answer, and the cures tried once each when a look-up fails (short
// time-outs first, the system's certificates, leaving the browser's cookies out).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/run_settings.hpp"
#include "tools/streams/relookup_failure.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::tools {

inline constexpr std::chrono::seconds kLookupLimit{90};

// On once a look-up only worked with the system's certificates; every later yt-dlp run then gets
// "--compat-options no-certifi". Not saved.
std::atomic<bool>& use_system_certificates();

// --- small rules ---

bool is_certificate_error(std::string_view text);
bool is_timeout_error(std::string_view text);
bool is_format_unavailable(std::string_view text);
// yt-dlp's words of a failure the browser's cookies may have caused (a bot check, a 403, an expired link),
// and not of one that needs them (private, members-only, age-restricted).
bool may_retry_without_cookies(std::string_view text);
// Whether a run with these arguments reads the browser's cookies.
bool args_use_cookies(const std::vector<std::string>& args, bool cookie_source_set);
// The arguments without any cookie source, then "--no-cookies-from-browser".
std::vector<std::string> args_without_browser_cookies(const std::vector<std::string>& args);

// The arguments checked onto the command, then the settings' "--cookies-from-browser" choice unless the
// arguments name a cookie source already ("--no-warnings" is left out while adding it).
std::expected<void, ProcError> browser_cookie_args(HelperCommand& command,
                                                   const std::vector<std::string>& args,
                                                   const std::optional<CookiesBrowser>& source);

// "--no-js-runtimes", "--js-runtimes", "<kind>:<path>" for the runtime found; none without one.
std::optional<std::vector<std::string>> js_runtime_args(const std::filesystem::path& ytdlp);
// The same when this yt-dlp understands them (2025.11.12 and later, or an unknown version); else empty.
std::vector<std::string> ytdlp_runtime_args(const std::filesystem::path& ytdlp);
// The version rule alone.
bool ytdlp_takes_runtime_args(std::string_view version);

// An "ext" that names a page or script (php, html, ...) replaced by the address's or the format id's.
bool fix_page_extension(json::Value& value);
std::string fix_format_extensions(const std::string& text);

// --- runs ---

// The command line of one look-up: the page address goes last, after "--".
std::expected<HelperCommand, ProcError> lookup_command(const std::filesystem::path& ytdlp,
                                                       const std::vector<std::string>& args,
                                                       std::string_view page, const RunSettings& settings);

// One run with the time-out cure: first with a 5 s socket time-out and no extractor retries, then, when
// that timed out, with yt-dlp's own.
std::expected<HelperOutput, ProcError> run_lookup_with_timeouts(const std::filesystem::path& ytdlp,
                                                                const std::vector<std::string>& args,
                                                                std::string_view page,
                                                                const RunSettings& settings);

// The look-up with every cure; HelperOutput::cookies_dropped tells when only the run without the
// browser's cookies worked.
std::expected<HelperOutput, ProcError> ytdlp_failure_retry(const std::filesystem::path& ytdlp,
                                                           const std::vector<std::string>& args,
                                                           std::string_view page,
                                                           const RunSettings& settings);

// Tests replace the one run (command to output) to drive the cures without a network.
using LookupRunner = std::function<std::expected<HelperOutput, ProcError>(const HelperCommand&)>;
void set_lookup_runner(LookupRunner runner);

// --- video and page look-ups ---

struct InfoLookup {
    json::Value info;
    bool cookies_dropped = false;
};

// yt-dlp's whole record of one video ("-J --no-playlist --no-warnings" and the extra arguments).
std::expected<InfoLookup, VideoLookupFailure> lookup_video(const std::filesystem::path& ytdlp,
                                                           std::string_view address,
                                                           const std::vector<std::string>& extra_args,
                                                           const RunSettings& settings);

struct PagePlaylist {
    std::optional<std::uint64_t> count;
    std::string title;
};
using PageKind = std::variant<VideoInfo, PagePlaylist>;

struct PageLookup {
    PageKind kind;
    HelperOutput output;
};

// The first look at an address: a playlist, or one video with its whole information.
std::expected<PageLookup, ProcError> lookup_page(const std::filesystem::path& ytdlp, std::string_view address,
                                                 const BrowserData& context, const RunSettings& settings);
// The needs_js_runtime rule on the standard-error lines.
bool lines_need_js_runtime(const std::vector<std::string>& lines, bool runtime_found);

}  // namespace kzo::tools
