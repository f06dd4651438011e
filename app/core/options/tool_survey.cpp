/*
 * Each starter makes a channel, moves the sending end into a named thread and returns the
 * receiving end. The survey's thread gathers both program finds and the cookie browser into one
 * message. It owns its copy of the settings, so the caller may change its own meanwhile.
 */
#include "app/core/options/tool_survey.hpp"

#include <algorithm>

#include "app/core/intake/video/video_settings.hpp"
#include "platform/runtime/thread.hpp"
#include "tools/runs/network_env.hpp"

namespace kzo::app {

namespace {

// The name a browser's extension reports, and the video helper's name for it.
constexpr std::pair<std::string_view, std::string_view> kSeenNames[] = {
    {"Opera", "opera"},         {"Apple Safari", "safari"}, {"Google Chrome", "chrome"},
    {"Brave Browser", "brave"}, {"Microsoft Edge", "edge"}, {"Mozilla Firefox", "firefox"},
};

// Matches the exact name. A name the list lacks gives nothing, which lets cookie_browser_choice go
// on to its next source.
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

std::size_t cookie_browser_choice(const model::Settings& settings,
                                  const std::vector<ipc::ExtensionSeenEntry>& seen) {
    if (auto configured = position(settings.video_cookies)) return *configured;
    // The order of the reports decides, not that of kSeenNames: Safari then Edge gives Edge where
    // the list has no safari.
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

platform::Receiver<ToolSurvey> start_tool_survey(OwnedThreads& owner, model::Settings settings) {
    auto [tx, rx] = platform::make_channel<ToolSurvey>();
    platform::spawn_named(owner, "options: tools", [settings = std::move(settings), tx = std::move(tx)] {
        survey_tools(settings, tx);
    });
    // rx is a structured binding, which a plain return would not move from.
    return std::move(rx);
}

platform::Receiver<SevenZipLookup> start_7zip_lookup(OwnedThreads& owner) {
    auto [tx, rx] = platform::make_channel<SevenZipLookup>();
    // The empty text means no chosen path, so only the search path counts.
    platform::spawn_named(owner, "options: 7-Zip", [tx = std::move(tx)] { (void)tx.send(find_7zip("")); });
    return std::move(rx);
}

}  // namespace kzo::app
