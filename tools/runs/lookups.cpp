/*
 * Builds yt-dlp command lines, runs them and retries failed look-ups. lookup_video and lookup_page
 * both go through ytdlp_failure_retry, which puts the cookie cure around the certificate cure
 * around run_lookup_with_timeouts. Each try there builds a new command in lookup_command and ends
 * in run_one, which repairs the extensions before a caller parses the answer. Which cure applies
 * is decided from the words of yt-dlp's error. The replaceable runner, the system-certificates
 * flag and the memory of what each yt-dlp copy supports are shared by the whole process, so they
 * sit behind mutexes or are atomic.
 */
#include "tools/runs/lookups.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/naming/mime.hpp"
#include "engine/net/addresses/url.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/network_env.hpp"
#include "tools/runs/service_hosts.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::proc";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool has_arg(const std::vector<std::string>& args, std::string_view a) {
    return std::find(args.begin(), args.end(), a) != args.end();
}

// The mutex guards the function object itself, which set_lookup_runner may replace while another
// thread is about to read it.
struct RunnerSlot {
    std::mutex mutex;
    LookupRunner runner;
};

RunnerSlot& runner_slot() {
    // Process-wide: a test's stand-in for the one run, read by every look-up.
    static RunnerSlot s;
    return s;
}

std::expected<HelperOutput, ProcError> run_one(const HelperCommand& command) {
    LookupRunner runner;
    {
        // The runner is copied under the lock and called after it is released, so a run that takes
        // long holds up neither other look-ups nor set_lookup_runner.
        std::lock_guard lock(runner_slot().mutex);
        runner = runner_slot().runner;
    }
    auto out = runner ? runner(command) : run_helper_to_end(command, "yt-dlp");
    if (out) out->out = fix_format_extensions(out->out);
    return out;
}

}  // namespace

std::atomic<bool>& use_system_certificates() {
    // Process-wide: what one look-up learned of yt-dlp's certificate store holds for every later run.
    static std::atomic<bool> on{false};
    return on;
}

void set_lookup_runner(LookupRunner runner) {
    std::lock_guard lock(runner_slot().mutex);
    runner_slot().runner = std::move(runner);
}

// Both parts are needed: an expired certificate also fails verification, but other root
// certificates wouldn't cure that. The two spellings of "self-signed" are both accepted.
bool is_certificate_error(std::string_view text) {
    return contains(text, "CERTIFICATE_VERIFY_FAILED") &&
           (contains(text, "unable to get local issuer certificate") ||
            contains(text, "self-signed certificate in certificate chain") ||
            contains(text, "self signed certificate in certificate chain"));
}

bool is_timeout_error(std::string_view text) {
    // Tested first because a certificate failure can also carry a word from the list below, such
    // as "TransportError", and would then cost a second, slower run that can't help.
    if (contains(text, "CERTIFICATE_VERIFY_FAILED")) return false;
    std::string lower = platform::to_ascii_lower(text);
    // The words are in lower case to match the lowered text. "http error 5" is a prefix that takes
    // in the whole 5xx range, so "HTTP Error 503" counts as a time-out here.
    for (std::string_view word :
         {"timed out", "read timeout", "connect timeout", "transporterror", "connection reset",
          "connection aborted", "remote end closed", "http error 5"})
        if (contains(lower, word)) return true;
    return false;
}

bool is_format_unavailable(std::string_view text) {
    return contains(text, "Requested format is not available");
}

bool may_retry_without_cookies(std::string_view text) {
    std::string lower = platform::to_ascii_lower(text);
    // These words win over the ones below: a message with both "Private video" and "HTTP Error
    // 403" gives false, since leaving the cookies out can't open a video that needs them.
    for (std::string_view word : {"private video", "confirm your age", "members-only", "channel's members",
                                  "join this channel", "premium members", "requires payment"})
        if (contains(lower, word)) return false;
    for (std::string_view word :
         {"not a bot", "http error 403", "answered 403", "link has expired", "po token"})
        if (contains(lower, word)) return true;
    return false;
}

bool args_use_cookies(const std::vector<std::string>& args, bool cookie_source_set) {
    // This option outranks any cookie source, in the arguments or in the settings. It is what
    // args_without_browser_cookies adds, so a run with its result counts as one without cookies.
    if (has_arg(args, "--no-cookies-from-browser")) return false;
    return cookie_source_set || has_arg(args, "--cookies") || has_arg(args, "--cookies-from-browser");
}

std::vector<std::string> args_without_browser_cookies(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--cookies" || args[i] == "--cookies-from-browser") {
            // Both options take their value as the next argument, so that is skipped too;
            // otherwise it would be left behind as a stray address. {"-J", "--cookies", "jar.txt"}
            // becomes {"-J", "--no-cookies-from-browser"}.
            ++i;
            continue;
        }
        if (args[i] != "--no-cookies-from-browser") kept.push_back(args[i]);
    }
    // Added once at the end, as earlier copies were dropped in the loop. It also keeps
    // browser_cookie_args from putting the settings' browser back in.
    kept.emplace_back("--no-cookies-from-browser");
    return kept;
}

std::expected<void, ProcError> browser_cookie_args(HelperCommand& command,
                                                   const std::vector<std::string>& args,
                                                   const std::optional<CookiesBrowser>& source) {
    std::vector<std::string> option;
    // The settings' browser is only a default: an argument that names a cookie source, or refuses
    // one, takes its place. With a profile the value has the form "name:profile".
    if (source && !has_arg(args, "--cookies") && !has_arg(args, "--cookies-from-browser") &&
        !has_arg(args, "--no-cookies-from-browser")) {
        option = {"--cookies-from-browser",
                  source->profile ? source->name + ":" + *source->profile : source->name};
    }
    for (const std::string& a : args) {
        if (!option.empty() && a == "--no-warnings") continue;
        auto checked = check_argument(a);
        // A refused argument ends the work with the earlier ones already on the command, so a
        // caller must drop the command on an error, as lookup_command does.
        if (!checked) return std::unexpected(checked.error());
        command.args.push_back(std::move(*checked));
    }
    for (std::string& a : option) {
        auto checked = check_argument(a);
        if (!checked) return std::unexpected(checked.error());
        command.args.push_back(std::move(*checked));
    }
    return {};
}

std::optional<std::vector<std::string>> js_runtime_args(const fs::path&) {
    std::optional<FoundProgram> found = find_js_runtime(tools_dir());
    if (!found) return std::nullopt;
    // The first option clears yt-dlp's own list of runtimes, so the one named after it is the only
    // one enabled. The path parameter plays no part in the choice.
    return std::vector<std::string>{"--no-js-runtimes", "--js-runtimes",
                                    std::string(runtime_word(found->kind)) + ":" + found->exe.string()};
}

bool ytdlp_takes_runtime_args(std::string_view version) {
    int digit_parts = 0;
    for (std::size_t start = 0;;) {
        std::size_t dot = version.find('.', start);
        std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // The test for an empty part is needed because all_of is true for an empty range; without
        // it "2025..1" would count three numbers.
        if (!part.empty() &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ++digit_parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // With fewer than three numeric parts the version can't be compared and is taken as new
    // enough: "2025.11" or "unknown" gives true, while "2025.10.22" is compared and gives false.
    return digit_parts < 3 || !version_newer("2025.11.12", version);
}

std::vector<std::string> ytdlp_runtime_args(const fs::path& ytdlp) {
    // Process-wide: what a yt-dlp copy supports is the same for every run.
    static std::mutex mutex;
    static std::map<fs::path, bool> supports;
    static std::vector<std::string> last_logged;
    std::optional<std::vector<std::string>> args = js_runtime_args(ytdlp);
    if (!args) return {};
    std::optional<bool> known;
    {
        // The lock covers only the look in the map, not program_version below. Two first callers
        // may therefore both ask for the version, and each stores its answer.
        std::lock_guard lock(mutex);
        if (auto it = supports.find(ytdlp); it != supports.end()) known = it->second;
    }
    if (!known) {
        auto version = program_version(ytdlp, ToolKind::YtDlp);
        // A version that can't be read counts as supported. So known is false only when version
        // holds a value, which the warning below relies on. The answer is kept per path until the
        // process ends, and the warning comes with the first answer, not with each run.
        known = !version || ytdlp_takes_runtime_args(version->version);
        if (!*known)
            log::warn(kLogTarget, "yt-dlp " + version->version +
                                      " is older than 2025.11.12: not told of a JavaScript runtime");
        std::lock_guard lock(mutex);
        supports[ytdlp] = *known;
    }
    if (!*known) return {};
    std::lock_guard lock(mutex);
    // Logged only when the arguments differ from those logged last, so repeated look-ups with the
    // same runtime write one line.
    if (*args != last_logged) {
        std::string joined;
        for (const std::string& a : *args) joined += (joined.empty() ? "" : " ") + a;
        log::info(kLogTarget, "yt-dlp's JavaScript runtime: " + joined);
        last_logged = *args;
    }
    return *args;
}

namespace {

// Takes the extension without its dot, in any letter case.
bool in_table(std::string_view ext) {
    static constexpr std::string_view kPages[] = {
        "php",    "php3", "php4", "php5", "phtml", "asp", "aspx", "ashx", "axd",   "jsp",   "jspx", "do",
        "action", "cgi",  "pl",   "cfm",  "py",    "rb",  "htm",  "html", "xhtml", "shtml", "dhtml"};
    std::string lower = platform::to_ascii_lower(ext);
    return std::find(std::begin(kPages), std::end(kPages), lower) != std::end(kPages);
}

std::optional<std::string> extension_from_address(const json::Value& value) {
    const json::Value* url = value.find("url");
    if (!url || !url->is_string()) return std::nullopt;
    auto parsed = net::Url::parse(*url->if_string());
    if (!parsed) return std::nullopt;
    const std::string& path = parsed->path();
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || engine::is_page_extension(path)) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // The last dot may belong to a folder: "/v1.2/clip" yields "2/clip", which the slash gives
    // away. An unknown extension is refused too, so that the format id gets its turn.
    if (ext.find('/') != std::string::npos || !engine::is_known_extension(platform::to_ascii_lower(ext)))
        return std::nullopt;
    return platform::to_ascii_lower(ext);
}

std::optional<std::string> extension_from_id(const json::Value& value) {
    const json::Value* vcodec = value.find("vcodec");
    bool audio_first = vcodec && vcodec->is_string() && *vcodec->if_string() == "none";
    const json::Value* id_value = value.find("format_id");
    std::string id = id_value && id_value->is_string() ? *id_value->if_string() : "";
    std::vector<std::string> ids{id};
    if (id.starts_with('f')) ids.push_back(id.substr(1));
    // The id is tried as a MIME subtype, whole first and then without a leading "f". For "fmp4"
    // with vcodec "none" the order is audio/fmp4, video/fmp4, audio/mp4, video/mp4, and the first
    // one known gives the extension.
    for (const std::string& candidate : ids)
        for (std::string_view kind : audio_first ? std::array<std::string_view, 2>{"audio", "video"}
                                                 : std::array<std::string_view, 2>{"video", "audio"})
            if (auto ext = engine::extension_for_mime(std::string(kind) + "/" + candidate)) return ext;
    return std::nullopt;
}

}  // namespace

bool fix_page_extension(json::Value& value) {
    json::Value* ext = value.find("ext");
    if (!value.is_object() || !ext || !ext->is_string() || !in_table(*ext->if_string())) return false;
    // The address is asked before the id. When neither gives an extension, the value keeps its
    // page-like one and the result is false.
    std::optional<std::string> fixed = extension_from_address(value);
    if (!fixed) fixed = extension_from_id(value);
    if (!fixed) return false;
    *ext = json::Value(*fixed);
    return true;
}

std::string fix_format_extensions(const std::string& text) {
    auto parsed = json::parse(text);
    // Output that isn't JSON passes through as it is; the callers that need JSON report that
    // themselves.
    if (!parsed) return text;
    bool changed = fix_page_extension(*parsed);
    for (std::string_view list : {"formats", "requested_formats"})
        if (json::Value* formats = parsed->find(list); formats && formats->is_array())
            for (json::Value& f : *formats->if_array()) changed = fix_page_extension(f) || changed;
    // Without a repair the text goes back exactly as yt-dlp wrote it, not written anew from the
    // parsed value.
    return changed ? json::to_text(*parsed) : text;
}

std::expected<HelperCommand, ProcError> lookup_command(const fs::path& ytdlp,
                                                       const std::vector<std::string>& args,
                                                       std::string_view page, const RunSettings& settings) {
    HelperCommand command = helper_command(ytdlp);
    // Prepares the child's environment on the command and returns the matching arguments, which
    // are added further down.
    auto network = child_network_env(command, false, page, settings.network, settings.relay.get());
    if (!network) return std::unexpected(network.error());
    bool own_config = settings.video.ytdlp_config;
    // These come first and by assignment, so nothing may be added to the arguments before. yt-dlp
    // lets the command line overrule its configuration files, so they hold against the user's own
    // configuration, which is read only in this case.
    if (own_config)
        command.args = {
            "--downloader", "http,ftp,m3u8:native", "--no-download-archive", "--no-force-overwrites",
            "--fixup",      "detect_or_warn",       "--no-mark-watched",     "--part"};
    if (auto added = browser_cookie_args(command, args, settings.video.cookies_browser); !added)
        return std::unexpected(added.error());
    if (!own_config) command.args.emplace_back("--ignore-config");
    command.args.insert(command.args.end(), {"--no-exec", "--no-update"});
    for (std::string& a : ytdlp_runtime_args(ytdlp)) command.args.push_back(std::move(a));
    // The flag is read each time a command is built, which is how a change made by
    // certificate_cure reaches the very next run.
    if (use_system_certificates().load())
        command.args.insert(command.args.end(), {"--compat-options", "no-certifi"});
    command.args.insert(command.args.end(), {"--encoding", "utf-8"});
    // Placed after the caller's arguments because yt-dlp takes the last of a repeated single-value
    // option.
    command.args.insert(command.args.end(), network->begin(), network->end());
    auto address = check_argument(page);
    if (!address) return std::unexpected(address.error());
    // Ends the options, so an address that begins with "-" isn't read as one.
    command.args.emplace_back("--");
    command.args.push_back(std::move(*address));
    command.time_limit = kLookupLimit;
    return command;
}

std::expected<HelperOutput, ProcError> run_lookup_with_timeouts(const fs::path& ytdlp,
                                                                const std::vector<std::string>& args,
                                                                std::string_view page,
                                                                const RunSettings& settings) {
    auto once = [&](const std::vector<std::string>& a) -> std::expected<HelperOutput, ProcError> {
        auto command = lookup_command(ytdlp, a, page, settings);
        if (!command) return std::unexpected(command.error());
        return run_one(*command);
    };
    // A caller that sets either value gets a single run with it; the quick values appended below
    // would overrule it.
    if (has_arg(args, "--socket-timeout") || has_arg(args, "--extractor-retries")) return once(args);
    std::vector<std::string> quick = args;
    quick.insert(quick.end(), {"--socket-timeout", "5", "--extractor-retries", "0"});
    auto first = once(quick);
    // Only a time-out earns the second, patient run. Any other error of the quick run is returned
    // at once.
    if (!first && first.error().kind == ProcErrorKind::Failed && is_timeout_error(first.error().message))
        return once(args);
    return first;
}

namespace {

// The certificate cure: the system's certificates once, kept on when they helped or the failure changed.
std::expected<HelperOutput, ProcError> certificate_cure(const fs::path& ytdlp,
                                                        const std::vector<std::string>& args,
                                                        std::string_view page, const RunSettings& settings,
                                                        std::expected<HelperOutput, ProcError> first) {
    std::atomic<bool>& system = use_system_certificates();
    // With the flag already on, the failed run used the system's certificates, so there is nothing
    // left to try.
    if (first || system.load()) return first;
    std::string text = fmt_proc_error(first.error());
    if (!is_certificate_error(text)) return first;
    log::info(kLogTarget,
              "yt-dlp didn't trust the site's certificate: asking with the system's (" + text + ")");
    // Must be set before the run, since lookup_command reads it. It is shared, so commands built
    // by other threads during this try get the option too.
    system.store(true);
    auto second = run_lookup_with_timeouts(ytdlp, args, page, settings);
    if (!second && is_certificate_error(fmt_proc_error(second.error()))) {
        system.store(false);
        return first;
    }
    return second;
}

}  // namespace

std::expected<HelperOutput, ProcError> ytdlp_failure_retry(const fs::path& ytdlp,
                                                           const std::vector<std::string>& args,
                                                           std::string_view page,
                                                           const RunSettings& settings) {
    // In the worst case this makes six runs: a quick and a patient one at first, again with the
    // system's certificates, and again without cookies. Each command has its own 90 s limit.
    auto first =
        certificate_cure(ytdlp, args, page, settings, run_lookup_with_timeouts(ytdlp, args, page, settings));
    if (first) return first;
    if (!args_use_cookies(args, settings.video.cookies_browser.has_value())) return first;
    std::string text = fmt_proc_error(first.error());
    // A missing format is tried again on any site, the other messages only on a video service's
    // host. There the words are known to point at the cookies; elsewhere a 403 says little about
    // them.
    if (!is_format_unavailable(text) && !(is_video_service_host(page) && may_retry_without_cookies(text)))
        return first;
    // Goes around certificate_cure, but still uses the system's certificates if the cure above
    // left them on.
    auto second = run_lookup_with_timeouts(ytdlp, args_without_browser_cookies(args), page, settings);
    if (second) {
        log::info(kLogTarget, "yt-dlp's look-up failed with the browser's cookies (" + text +
                                  "); without them, it worked");
        // Tells the caller that the answer was got without cookies, which the output alone doesn't
        // show.
        second->cookies_dropped = true;
        return second;
    }
    log::info(kLogTarget, "yt-dlp's look-up failed with the browser's cookies (" + text +
                              "), and without them (" + fmt_proc_error(second.error()) + ")");
    // The first error is the one returned, as it belongs to the run that was asked for; the second
    // is only logged.
    return first;
}

std::expected<InfoLookup, VideoLookupFailure> lookup_video(const fs::path& ytdlp, std::string_view address,
                                                           const std::vector<std::string>& extra_args,
                                                           const RunSettings& settings) {
    std::vector<std::string> args{"-J", "--no-playlist", "--no-warnings"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    auto ran = ytdlp_failure_retry(ytdlp, args, address, settings);
    if (!ran) return std::unexpected(VideoLookupFailure{std::move(ran.error())});
    auto value = json::parse(ran->out);
    // A failure without a ProcError in it: yt-dlp ended well, but its output wasn't JSON.
    if (!value) return std::unexpected(VideoLookupFailure{});
    return InfoLookup{std::move(*value), ran->cookies_dropped};
}

bool lines_need_js_runtime(const std::vector<std::string>& lines, bool runtime_found) {
    for (const std::string& line : lines) {
        std::string lower = platform::to_ascii_lower(line);
        if (contains(lower, "no supported javascript runtime")) return true;
        // These messages count only when no runtime was found. With one at hand the solving failed
        // for another reason, and asking for a runtime wouldn't help.
        if (!runtime_found &&
            (contains(lower, "challenge solving failed") || contains(lower, "signature solving failed")))
            return true;
    }
    return false;
}

namespace {

// The three members that tell a playlist from a video, read strictly: an object or a three-value array.
std::optional<std::optional<PagePlaylist>> read_raw_kind(std::string_view text) {
    // There are three results: no outer value when the text can't be read as either kind, an empty
    // inner value for a video, and a filled one for a playlist.
    auto value = json::parse(text);
    if (!value) return std::nullopt;
    const json::Value* type = nullptr;
    const json::Value* count = nullptr;
    const json::Value* title = nullptr;
    if (value->is_object()) {
        for (const json::Member& m : *value->if_object()) {
            const json::Value** slot = m.key == "_type"            ? &type
                                       : m.key == "playlist_count" ? &count
                                       : m.key == "title"          ? &title
                                                                   : nullptr;
            if (!slot) continue;
            if (*slot) return std::nullopt;  // repeated
            *slot = &m.value;
        }
    } else if (value->is_array() && value->if_array()->size() == 3) {
        // The array form has no keys, so its order is fixed: type, count, title.
        type = &(*value->if_array())[0];
        count = &(*value->if_array())[1];
        title = &(*value->if_array())[2];
    } else {
        return std::nullopt;
    }
    // A member that is missing or null passes, but one of the wrong type fails the whole reading;
    // a title given as a number isn't just ignored.
    auto null_or = [](const json::Value* v, bool ok) { return !v || v->is_null() || ok; };
    if (!null_or(type, type && type->is_string()) || !null_or(title, title && title->is_string()) ||
        !null_or(count, count && count->if_u64()))
        return std::nullopt;
    // A missing "_type", like any value other than "playlist", means a video.
    if (!type || !type->is_string() || *type->if_string() != "playlist") return std::optional<PagePlaylist>{};
    PagePlaylist list;
    if (count && count->if_u64()) list.count = *count->if_u64();
    std::string_view t = title && title->is_string() ? platform::trim_unicode_space(*title->if_string()) : "";
    // A title that is missing or only white space becomes "playlist", so the title is never empty.
    list.title = t.empty() ? "playlist" : std::string(t);
    return std::optional<PagePlaylist>{std::move(list)};
}

}  // namespace

std::expected<PageLookup, ProcError> lookup_page(const fs::path& ytdlp, std::string_view address,
                                                 const BrowserData& context, const RunSettings& settings) {
    // Only the first entry is asked for, and without opening it, so a long playlist is answered
    // quickly. "--no-warnings" is left out on purpose: lines_need_js_runtime reads those lines
    // below.
    std::vector<std::string> args{"-J", "--no-playlist", "--flat-playlist", "--playlist-items", "1:1"};
    auto request = write_cookie_file(context, address);
    if (!request) return std::unexpected(request.error());
    args.insert(args.end(), request->args.begin(), request->args.end());
    auto ran = ytdlp_failure_retry(ytdlp, args, address, settings);
    if (!ran) return std::unexpected(ran.error());
    const ProcError no_info{ProcErrorKind::Failed, "yt-dlp", {}, ProcReason::NoVideoInformation};
    auto raw = read_raw_kind(ran->out);
    if (!raw) return std::unexpected(no_info);
    // The kind is settled before parse_video_info, which is asked only about an answer that isn't
    // a playlist.
    if (*raw) return PageLookup{std::move(**raw), std::move(*ran)};
    auto info = parse_video_info(ran->out);
    if (!info) return std::unexpected(no_info);
    info->needs_js_runtime = lines_need_js_runtime(ran->err, js_runtime_args(ytdlp).has_value());
    return PageLookup{std::move(*info), std::move(*ran)};
}

}  // namespace kzo::tools
