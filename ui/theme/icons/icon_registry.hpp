#pragma once
// The process-wide icon-set registry: set name to shared IconSet behind one lock. Its first use fills it
// with the six built-in sets; a theme with an icons folder registers one of its own, replacing an earlier
// set of that name. The lock is held only to find or store a handle; nothing is decoded under it.
//
// Built-in sets: "metro", our one-colour line drawings (every SVG recoloured); "adwaita" and "breeze",
// built from the installed Adwaita and Breeze icon themes by a fixed id to icon-name table, with our
// drawings standing in where the theme lacks an id; "luna", "aero" and "aqua", Tango's full-colour
// pictures with our drawings for the ids Tango lacks. None of them holds st-checking, and the full-colour
// three hold no caption-button ids.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/theme/icons/icon_set.hpp"

namespace kzo::ui::theme {

inline constexpr std::string_view kBuiltinIconSets[] = {"metro", "adwaita", "breeze", "luna", "aero", "aqua"};

// Stamps the set with a new generation and stores it (replacing a set of that name); the generation.
std::uint64_t register_icon_set(const std::string& name, IconSet set);
IconSetPtr find_icon_set(std::string_view name);
// Raised by every registration, so per-thread caches keyed with it never serve a replaced set.
std::uint64_t icon_registry_generation();

// The file lists of the built-in sets, as index_icon_set takes them; the installed themes are read from
// `icons_root` (normally /usr/share/icons).
std::vector<IconFile> builtin_icon_files(std::string_view set, const std::filesystem::path& icons_root);
// Whether a built-in set recolours every SVG ("metro" only).
bool builtin_recolours_svgs(std::string_view set);

}  // namespace kzo::ui::theme
