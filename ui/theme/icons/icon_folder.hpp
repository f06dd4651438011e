#pragma once
// A theme's own icons: `icons/{16,24,32,48}/{file}` beside the theme file, each file one of
// "{id}-symbolic.svg", "{id}-symbolic.png", "{id}.svg", "{id}.png" for an id of icon_ids. Found pictures
// become one icon set by index_icon_set (the same rule as the built-in sets) registered under the theme's
// name, replacing the set of an earlier load as a whole.
//
// Outside files are not trusted: a picture over 256 KiB, a PNG wider or taller than 1024 px, or a file
// that cannot be read is skipped silently; SVGs are later read without a base address (the toolkit's
// loader), so they reach no other file. For one id and size a "-symbolic" picture is never replaced by a
// plain one, also when `mono` makes plain SVGs one-colour.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/theme/icons/icon_set.hpp"

namespace kzo::ui::theme {

inline constexpr std::uintmax_t kMaxFolderIconBytes = 262'144;
inline constexpr int kMaxFolderPngSide = 1024;

// The pictures of the folder in the order they are indexed.
std::vector<IconFile> read_icon_folder(const std::filesystem::path& folder);
// True when at least one picture was found (and then registered under `set_name`).
bool load_icon_folder(const std::string& set_name, const std::filesystem::path& folder, bool mono);

}  // namespace kzo::ui::theme
