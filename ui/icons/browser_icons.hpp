#pragma once
// File-type icons for the browser extension's panel of recent downloads, as data URIs: the desktop's icon
// made a PNG of exactly the asked size on the "file icons (browser)" thread, else the built-in Tango picture
// (16 and 32 px as PNG, other sizes as SVG). Entries go from absent to Pending to the URI and stay; the
// asker never waits: a new kind of file gets its icon in a later answer. A failed start of the thread
// leaves no sender, so the next request tries again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/icons/file_kinds.hpp"

namespace kzo::ui {

// "folder" is a folder, "_" a file without extension, anything else an extension.
FileIconKey browser_icon_key(std::string_view key_text);
// The request's px held to 16 ... 64.
std::uint32_t browser_icon_px(std::int64_t px);

// The built-in picture of a freedesktop name at `size` as a data URI.
std::string builtin_file_icon_uri(std::string_view freedesktop_name, std::uint32_t size);
// Premultiplied RGBA back to straight for a PNG: c = min(255, (c x 255 + a / 2) / a) for alpha 1 ... 254.
void unpremultiply_for_png(std::vector<std::uint8_t>& rgba);

// The data URI when the thread has answered; none while pending (a first ask queues the request).
std::optional<std::string> browser_file_icon(std::string_view key_text, std::uint32_t px);

}  // namespace kzo::ui
