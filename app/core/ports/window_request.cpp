/*
 * Turns window requests into text and back through one table of names kept in the enum's order.
 * Writing looks a name up by the kind's number, reading searches the table for the text, and a
 * named request goes by its prefix both ways.
 */
#include "app/core/ports/window_request.hpp"

#include <array>

namespace kzo::app {
namespace {

// Indexed by the kind's number, so a new kind needs its name at the same place; one name too few
// still compiles and leaves an empty text at the end.
constexpr std::array<std::string_view, kWindowKindCount> kNames{
    "main",
    "exit",
    "find",
    "open",
    "reveal",
    "show",
    "add-url",
    "shortcuts",
    "about",
    "scheduler",
    "options",
    "grabber",
    "columns",
    "limiter-settings",
    "batch",
    "video-page",
    "rss",
    "torrent-settings",
    "language",
    "properties",
    "checksum",
    "complete",
    "group-done",
    "video",
    "add-torrent",
    "updates",
    "software-renderer",
    "app-move-rename",
    "app-move-many",
    "zip-preview",
    "existing-files",
    "tell-a-friend",
    "torrent-files",
    "add-trackers",
};

constexpr std::string_view kShow = "show:";

}  // namespace

std::string_view window_kind_name(WindowKind kind) {
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<WindowKind> window_kind_of(std::string_view text) {
    // "show" by itself is refused, as a named request needs the prefix and its name.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == text && static_cast<WindowKind>(i) != WindowKind::Named)
            return static_cast<WindowKind>(i);
    return std::nullopt;
}

WindowRequest named_window(std::string name) {
    return {WindowKind::Named, std::nullopt, std::move(name)};
}

std::string window_request_text(const WindowRequest& request) {
    if (request.kind == WindowKind::Named) return std::string(kShow) + request.name;
    return std::string(window_kind_name(request.kind));
}

std::optional<WindowRequest> window_request_of(std::string_view text, std::optional<std::uint64_t> item) {
    // Whatever follows the prefix is kept as it stands: "show:menu:1:font" gives the name
    // "menu:1:font".
    if (text.starts_with(kShow)) {
        WindowRequest named = named_window(std::string(text.substr(kShow.size())));
        named.item = item;
        return named;
    }
    const auto kind = window_kind_of(text);
    if (!kind) return std::nullopt;
    return WindowRequest{*kind, item, {}};
}

}  // namespace kzo::app
