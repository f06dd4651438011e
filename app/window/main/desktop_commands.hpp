#pragma once
// The main window's commands that hand something to the desktop or to the next start: a download's file
// opened, offered to another program or shown in its folder; a category's folder or the themes folder
// opened (made first when missing); the help pages and the project's page in the browser; the renderer
// the next start draws with; the interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// Carries out the command when it is one of these; false for any other kind.
bool run_desktop_command(WindowModel& door, const app::Command& command, std::optional<std::uint64_t> target);

// The "open" request of a download (double click, Enter, the Open entries): a finished download's file opened
// with the desktop's program for it; another download's progress window shown, or brought to the front.
void open_asked_download(WindowModel& door, Context& ctx, std::uint64_t id);

// The address the user knows the download by: its web page, else its referer, else its own address.
std::optional<std::string> download_address(const model::Item& item);

// RefreshAddress on one download: unless it runs or is finished, it waits for a new address from the
// browser (said once in its log, the list saved); its address opens in the browser and its properties
// window is asked for.
void refresh_download_address(WindowModel& door, std::optional<std::uint64_t> target);

// The help page's address: the project's page for an empty name, else its documentation page, the anchor
// after "#" kept.
std::string help_page_address(std::string_view page);

}  // namespace kzo::window
