#pragma once
// The themes the Theme menu offers after the built-in looks: the theme files of the themes folder and
// pywal's colours, as the "theme files" thread lists them (started by the first frame that asks). A file
// added, renamed or removed shows in the menu within the thread's next pass; a publish asks for a frame
// while the theme in use draws on pywal's colours.

#include <optional>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/theme/theme_files.hpp"

namespace kzo::window {

// Once a frame on the window thread: starts the thread and takes the list it published last.
void follow_theme_files(Context& ctx);

// The chosen theme read again by the thread after pywal rewrote the colours it draws on, handed out once
// (the window installs it, or keeps the theme in use when the reading failed).
std::optional<theme::ThemeInUse> take_reloaded_theme();

// The listed themes that are not built in, in the list's order (empty before the thread's first list).
const std::vector<theme::ThemeListEntry>& added_themes();

// The entries of `listed` the built-in looks do not cover.
std::vector<theme::ThemeListEntry> themes_beyond_builtins(const std::vector<theme::ThemeListEntry>& listed);

}  // namespace kzo::window
