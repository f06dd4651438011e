#pragma once
// What the window asks of the desktop through its door: an action on a download's file, and the reader of
// how long the user has been away from the keyboard and mouse.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kzo::app {

// What the desktop is asked to do with a download's file.
// FollowedOpen: Open, and the program's new window brought to the front (the browser asked for the open).
enum class FileAction : std::uint8_t { Open, OpenWith, ShowInFolder, FollowedOpen };

// How long ago the user last touched the keyboard or mouse; none when that cannot be read.
using InputIdle = std::function<std::optional<std::chrono::milliseconds>()>;

}  // namespace kzo::app
