/*
 * Finds the desktop's default browser and passes it to the net layer, which uses it for the
 * default user agent. `start_default_browser_thread` runs the look-up on an owned thread and
 * returns a signal that others can wait on for a limited time. The look-up reuses an answer kept
 * in a cache file while that is under a day old and the desktop's configuration looks unchanged;
 * otherwise it asks the xdg tools and saves the result. A look-up that finds nothing is a normal
 * result and is passed on as none.
 */
#include "cli/default_browser.hpp"

#include <sys/stat.h>

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/process.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

// Each query may take this long; the look-up then gives up on it.
constexpr std::chrono::milliseconds kQueryLimit{2500};

// Without a line end, `find` gives npos and the whole text is taken. A blank first line gives
// none, even if later lines hold text.
std::optional<std::string> first_line(const std::string& text) {
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    line = platform::trim_unicode_space(line);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

// Cancels the token when it goes, so the waiting side learns the thread ended even without a signal.
struct SignalOnExit {
    // Cancelling means "finished" here, not "stop". This works because the copies of the token
    // held by the thread and by BrowserLookupSignal share one state.
    platform::CancelToken token;
    ~SignalOnExit() { token.cancel(); }
};

}  // namespace

// The returned function runs one command and gives its standard output. An empty command, a failed
// start and an unsuccessful end all give none, so the caller can simply try the next one.
HandlerQuery system_handler_query() {
    return [](const std::vector<std::string>& argv) -> std::optional<std::string> {
        if (argv.empty()) return std::nullopt;
        platform::ProcessSpec spec;
        spec.program = argv.front();
        spec.args.assign(argv.begin() + 1, argv.end());
        spec.stderr_mode = platform::OutputMode::Discard;
        spec.time_limit = kQueryLimit;
        spec.kill_grace = std::chrono::milliseconds(200);
        spec.output_limit = 64 * 1024;
        auto result = platform::run_process(spec);
        if (!result || !result->succeeded()) return std::nullopt;
        return std::move(result->out);
    };
}

std::optional<std::string> default_https_handler(const HandlerQuery& query) {
    // Asked in this order, stopping at the first usable line. The second is also tried when the
    // first succeeds with blank output; if both run into their limit, the look-up takes about 5
    // seconds.
    const std::vector<std::vector<std::string>> asks = {
        {"xdg-settings", "get", "default-web-browser"},
        {"xdg-mime", "query", "default", "x-scheme-handler/https"},
    };
    for (const auto& argv : asks)
        if (auto answer = query(argv))
            if (auto line = first_line(*answer)) return line;
    return std::nullopt;
}

std::optional<net::DefaultBrowser> browser_from_desktop_entry(std::string_view entry) {
    std::string_view name = platform::trim_unicode_space(entry);
    // `firefox.desktop` becomes `firefox`, whatever the case of the ending. The length must exceed
    // 8, so a bare `.desktop` is not cut down to an empty name.
    if (name.size() > 8 && platform::equal_ignoring_ascii_case(name.substr(name.size() - 8), ".desktop"))
        name.remove_suffix(8);
    auto kind = net::browser_kind_from_name(name);
    if (!kind) return std::nullopt;
    // The entry's name tells the kind of browser but no version, so the version stays unset.
    return net::DefaultBrowser{std::nullopt, *kind};
}

// Describes what the desktop's choice depends on, as text that is compared whole: environment
// variables first, then the size and change time of each configuration file. The order is fixed,
// because a different order would make an unchanged desktop look changed. File contents are not
// read.
std::string desktop_choice_stamp() {
    std::string stamp;
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                             "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME", "PATH"})
        stamp += fmt::format("{}={}\n", name, platform::env_var(name).value_or("-"));
    std::vector<fs::path> files;
    const auto split = [](const std::string& list, std::string_view fallback) {
        std::vector<fs::path> out;
        std::string_view rest = list.empty() ? fallback : std::string_view(list);
        // Empty pieces are skipped: `/a::/b` gives `/a` and `/b`. The fallback is used only when
        // the whole list is empty.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (colon != 0) out.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return out;
    };
    std::vector<fs::path> config_dirs = split(platform::env_var("XDG_CONFIG_DIRS").value_or(""), "/etc/xdg");
    std::vector<fs::path> data_dirs =
        split(platform::env_var("XDG_DATA_DIRS").value_or(""), "/usr/local/share:/usr/share");
    if (auto home = platform::user_config_home()) config_dirs.insert(config_dirs.begin(), *home);
    if (auto home = platform::user_data_home()) data_dirs.insert(data_dirs.begin(), *home);
    for (const fs::path& dir : config_dirs)
        for (const char* name : {"mimeapps.list", "kdeglobals", "gnome-mimeapps.list", "kde-mimeapps.list",
                                 "xfce-mimeapps.list", "helpers.rc", "xfce4/helpers.rc"})
            files.push_back(dir / name);
    for (const fs::path& dir : data_dirs)
        for (const char* name : {"mimeapps.list", "defaults.list", "mimeinfo.cache"})
            files.push_back(dir / "applications" / name);
    for (const fs::path& file : files) {
        struct stat st {};
        // A missing file gets a line too, so creating it later changes the stamp. `stat` follows
        // symbolic links, so a change to the target counts as well.
        if (::stat(file.c_str(), &st) != 0)
            stamp += fmt::format("{} -\n", file.string());
        else
            stamp += fmt::format("{} {} {}.{}\n", file.string(), st.st_size, st.st_mtim.tv_sec,
                                 st.st_mtim.tv_nsec);
    }
    return stamp;
}

// `now` is passed in, so the age check depends only on the arguments and the file. Any doubt about
// the kept file, such as a missing line, another stamp or an unreadable time, leads to a fresh
// look-up that replaces it.
std::optional<std::string> kept_https_handler(const HandlerQuery& query, const fs::path& file,
                                              const std::string& stamp,
                                              std::chrono::system_clock::time_point now) {
    const auto seconds = [](std::chrono::system_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    };
    // The file: the time it was found, the answer (empty for none), then the stamp.
    if (auto kept = platform::read_file_at_most(file, 256 * 1024)) {
        // Only the first two line ends divide the file; the stamp has many of its own and takes
        // all the rest. In `1000`, `firefox.desktop`, stamp, the line ends are at 4 and 20, so the
        // answer is the 15 characters from 5.
        const std::size_t first = kept->find('\n');
        const std::size_t second = first == std::string::npos ? first : kept->find('\n', first + 1);
        if (second != std::string::npos && std::string_view(*kept).substr(second + 1) == stamp) {
            const std::string found_at = kept->substr(0, first);
            long long at = 0;
            const auto parsed = std::from_chars(found_at.data(), found_at.data() + found_at.size(), at);
            // A negative age means the clock was set back since the file was written; the answer
            // is then not used, as it could otherwise outlive its day.
            const long long age = seconds(now) - at;
            if (parsed.ec == std::errc() && parsed.ptr == found_at.data() + found_at.size() && age >= 0 &&
                age < 24 * 3600) {
                std::string answer = kept->substr(first + 1, second - first - 1);
                // An empty line is a kept "none": it is returned without asking the tools again.
                if (answer.empty()) return std::nullopt;
                return answer;
            }
        }
    }
    std::optional<std::string> found = default_https_handler(query);
    // One line, as any look-up's first line is: nothing else can enter the file's layout.
    const std::string answer = found && found->find('\n') == std::string::npos ? *found : std::string();
    // An error here is not looked at, since the save that follows fails as well if the folder is
    // missing. A failed save is only logged, and the answer found is still returned.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (auto saved = safesave::save_file(file, fmt::format("{}\n{}\n{}", seconds(now), answer, stamp));
        !saved)
        log::debug("kzo::shell", "the default browser was not kept: " + saved.error().text);
    return found;
}

std::optional<fs::path> default_browser_file() {
    auto cache = platform::user_cache_home();
    if (!cache) return std::nullopt;
    return *cache / "kivodownloadmanager" / "default-browser";
}

// Without a `kept` path, the tools are asked on every call and nothing is saved.
void default_browser(const HandlerQuery& query, const std::optional<fs::path>& kept) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<net::DefaultBrowser> browser;
    const std::optional<std::string> entry =
        kept ? kept_https_handler(query, *kept, desktop_choice_stamp(), std::chrono::system_clock::now())
             : default_https_handler(query);
    if (entry) browser = browser_from_desktop_entry(*entry);
    // Must come before the log line below, which prints the user agent that results from it. It is
    // called with none as well, so the net layer also learns that nothing was found.
    net::named_browser_user_agent(browser);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::string found =
        browser ? fmt::format("{} {}", net::browser_kind_name(browser->kind), browser->version.value_or("?"))
                : std::string("none KZO knows");
    log::info("kzo::shell", fmt::format("default browser: {} ({} ms); links added by hand go as {}", found,
                                        ms, net::default_user_agent()));
}

// True means the look-up has ended, not that a browser was found. The token is checked again after
// the wait, because the wait can also end by reaching the limit.
bool BrowserLookupSignal::wait(const platform::Clock& clock,
                               std::chrono::steady_clock::duration limit) const {
    if (token_.is_cancelled()) return true;
    clock.wait_for(limit, token_);
    return token_.is_cancelled();
}

BrowserLookupSignal start_default_browser_thread(platform::OwnedThreads& owner, HandlerQuery query,
                                                 std::optional<fs::path> kept) {
    platform::CancelToken token;
    auto started = owner.start("default-browser", [token, query = std::move(query), kept = std::move(kept)] {
        // Declared before the look-up, so it is destroyed after it: whoever sees the signal finds
        // the user agent already settled.
        SignalOnExit signal{token};
        default_browser(query, kept);
    });
    // With no thread there is nobody to report or signal, so both are done here; otherwise each
    // waiter would sit out its full limit.
    if (!started) {
        net::named_browser_user_agent(std::nullopt);
        token.cancel();
    }
    return BrowserLookupSignal(token);
}

}  // namespace kzo::cli
