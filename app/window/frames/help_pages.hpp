#pragma once
// The program's help pages, named by their source file in docs/ with an optional "#" and anchor
// ("options.md", "video.md#javascript-runtime"): the address of the page for the interface language and
// its opening in the browser through the door. Every window and the Help menu make help addresses here.
// A language has its own folder only when the docs hold it; `help_page_url` and `help_language` are pure.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"

namespace kzo::window {

// The languages the docs hold a translated copy of, each a folder beside the English pages (none yet).
std::span<const std::string_view> help_languages();
// The entry of `languages` that serves an interface language: the whole code, lower-cased, else its part
// before the first "-" or "_"; none when neither is there.
std::optional<std::string> help_language(std::string_view language_code,
                                         std::span<const std::string_view> languages = help_languages());
// The page's address: the project's address for an empty page, else its documentation page, in the
// language's folder when it has one, the anchor after the first "#" kept as it is.
std::string help_page_url(std::string_view page, std::string_view language_code,
                          std::span<const std::string_view> languages = help_languages());
// Opened in the browser in the interface language, without waiting.
void open_help_page(WindowModel& door, std::string_view page);
// The page of the help the program installs beside itself (the anchor dropped), handed to the desktop; the
// web page where that copy is missing.
void open_installed_help(WindowModel& door, std::string_view page);

}  // namespace kzo::window
