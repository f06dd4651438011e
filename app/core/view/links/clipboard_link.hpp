#pragma once
// Links copied anywhere on the desktop, offered for download as if the browser had handed them over: a
// copied text is offered only when it is one link the settings take, a web address (http, https, ftp,
// ftps, ftpes) of a captured file type, or a magnet link.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace kzo::app {

// Longer texts are no link (and are never looked into).
inline constexpr std::size_t kClipboardLinkLimit = 64 * 1024;

// The link a copied text offers, or none. The watch being off (clipboard_autostart) offers nothing.
std::optional<std::string> clipboard_link(std::string_view text, const model::Settings& settings);

}  // namespace kzo::app
