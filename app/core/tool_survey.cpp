/*
 * Finds the 7zz or 7z and hatchzip programs and picks the browser whose cookies are offered first.
 * start_tool_survey moves the settings into a named thread and returns the channel's receiver at
 * once; on that thread survey_tools fills one ToolSurvey and sends it. Both finders obey their
 * hook value before they look at the disk, and the browser choice is an index into
 * tool_cookie_browsers().
 */
#include "app/core/tool_survey.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "app/core/intake/video_settings.hpp"
#include "platform/known_folders.hpp"
#include "platform/thread.hpp"
#include "tools/runs/network_env.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

// The name a browser's extension reports, and the video helper's name for it.
constexpr std::pair<std::string_view, std::string_view> kSeenNames[] = {
    {"Opera", "opera"},         {"Apple Safari", "safari"}, {"Google Chrome", "chrome"},
    {"Brave Browser", "brave"}, {"Microsoft Edge", "edge"}, {"Mozilla Firefox", "firefox"},
};

// The error_code form answers false for a missing or unreadable path instead of throwing. The file
// test is needed too, since X_OK alone also holds for a folder that can be entered.
bool runnable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The first folder that has the program wins. Empty entries are skipped: "/a::/b" tries /a, then
// /b, and not the current folder.
std::optional<fs::path> on_path(std::string_view name) {
    const auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (true) {
        // At the last entry this is npos, so substr takes all that is left, and the loop ends only
        // after that folder was tried.
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && runnable(fs::path(folder) / name)) return fs::path(folder) / name;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The test hook: "" or "none" in any case means no program; any other value is the program, unseen.
std::optional<std::optional<fs::path>> hooked(const std::optional<std::string>& value) {
    // Three answers: outer nullopt lets the caller go on searching, a set outer with an empty
    // inner ends the search with no program, and both set name the program.
    if (!value) return std::nullopt;
    std::string lower = *value;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.empty() || lower == "none") return std::optional<fs::path>{};
    return std::optional<fs::path>(fs::path(*value));
}

std::optional<std::size_t> position(std::string_view name) {
    const auto list = tool_cookie_browsers();
    const auto it = std::ranges::find(list, name);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

}  // namespace

std::vector<std::string> tool_cookie_browsers() {
    return tools::cookie_browsers();
}

// A configured "/opt/z" is tried as the program itself, then as a folder holding 7zz or 7z. If
// none of these can run, PATH decides, as with no setting.
std::optional<fs::path> find_7zip(const std::string& configured, std::optional<std::string> hook) {
    if (auto hooked_path = hooked(hook)) return *hooked_path;
    if (!configured.empty()) {
        const fs::path p(configured);
        if (runnable(p)) return p;
        for (const char* name : {"7zz", "7z"}) {
            if (runnable(p / name)) return p / name;
        }
    }
    if (auto found = on_path("7zz")) return found;
    return on_path("7z");
}

std::optional<fs::path> find_hatchzip(std::optional<std::string> hook) {
    if (auto hooked_path = hooked(hook)) return *hooked_path;
    return on_path("hatchzip");
}

// A browser set by the user wins, then the first seen entry whose name both kSeenNames and the
// list know. Otherwise the answer is 0, also for an empty list.
std::size_t cookie_browser_choice(const model::Settings& settings,
                                  const std::vector<ipc::ExtensionSeenEntry>& seen) {
    if (auto configured = position(settings.video_cookies)) return *configured;
    for (const auto& entry : seen) {
        for (const auto& [reported, name] : kSeenNames) {
            if (entry.browser != reported) continue;
            if (auto at = position(name)) return *at;
        }
    }
    return 0;
}

void survey_tools(const model::Settings& settings, const platform::Sender<ToolSurvey>& reply) {
    ToolSurvey survey;
    survey.seven_zip = find_7zip(settings.seven_zip_path);
    survey.hatchzip = find_hatchzip();
    survey.cookie_browser = cookie_browser_choice(settings, ipc::read_extension_seen());
    (void)reply.send(std::move(survey));
}

platform::Receiver<ToolSurvey> start_tool_survey(model::Settings settings) {
    auto [tx, rx] = platform::make_channel<ToolSurvey>();
    platform::spawn_named("options: tools", [settings = std::move(settings), tx = std::move(tx)] {
        survey_tools(settings, tx);
    });
    // A structured binding is not moved by a plain return, hence the explicit move.
    return std::move(rx);
}

}  // namespace kzo::app
