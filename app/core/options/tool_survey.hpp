#pragma once
// What the Options pages need that takes searches to find, found on the thread "options: tools" when the
// Options window opens: the 7-Zip program, the HatchZip program, and the browser whose cookies the video
// helper reads by default. "Find 7-Zip automatically" looks for 7-Zip again on "options: 7-Zip". Each
// answers once over a channel the window polls; a window that closed its end drops the answer.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/jobs/archive_tools.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/options/tool_finds.hpp"
#include "ipc/browser_integration.hpp"
#include "model/settings.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// The browsers whose cookies the video helper can read here (Safari's exist only on macOS).
std::vector<std::string> tool_cookie_browsers();

// The configured `video_cookies` browser's position, else the first browser the extension reported that
// the list holds, else 0.
std::size_t cookie_browser_choice(const model::Settings& settings,
                                  const std::vector<ipc::ExtensionSeenEntry>& seen);

// The thread body: one survey sent; a window that has closed its end drops it.
void survey_tools(const model::Settings& settings, const platform::Sender<ToolSurvey>& reply);
// Starts it on "options: tools"; the receiving end for the Options window.
platform::Receiver<ToolSurvey> start_tool_survey(OwnedThreads& owner, model::Settings settings);

// What `find_7zip` finds with no chosen path, sent once from "options: 7-Zip". A thread that cannot start
// leaves its log line and a receiver whose channel has no sender.
platform::Receiver<SevenZipLookup> start_7zip_lookup(OwnedThreads& owner);

}  // namespace kzo::app
