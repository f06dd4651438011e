#pragma once
// A window the core wants opened or brought forward, as a typed value. Its text form ("main", "complete",
// "show:options" ...) is what logs print and what the IPC's `show` member and the test mode's names use; it
// is read once, where such a text comes in, and written only for logs and those callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ipc/request.hpp"

namespace kzo::app {

enum class WindowKind : std::uint8_t {
    Main,             // "main": the main window shown and brought forward
    Exit,             // "exit": the program quits
    Find,             // "find": the Find window (Find next before any search)
    OpenFile,         // "open": a download's file opened
    RevealRow,        // "reveal": a download's row shown in the list
    Named,            // "show:NAME": a window opened by name, as the IPC's `show` asks
    AddUrl,           // "add-url"
    Shortcuts,        // "shortcuts"
    About,            // "about"
    Scheduler,        // "scheduler" (on a queue's row when `item` is set)
    Options,          // "options"
    Grabber,          // "grabber"
    Columns,          // "columns"
    LimiterSettings,  // "limiter-settings"
    Batch,            // "batch"
    VideoPage,        // "video-page"
    Rss,              // "rss"
    TorrentSettings,  // "torrent-settings"
    Language,         // "language"
    Properties,       // "properties"
    Checksum,         // "checksum"
    Complete,         // "complete"
    GroupDone,        // "group-done"
    Video,            // "video"
    AddTorrent,       // "add-torrent"
    Updates,          // "updates"
    Renderer,         // "software-renderer"
    MoveRename,       // "app-move-rename"
    MoveMany,         // "app-move-many"
    ZipPreview,       // "zip-preview"
    ExistingFiles,    // "existing-files"
    TellFriend,       // "tell-a-friend"
    TorrentFiles,     // "torrent-files" (on a torrent download)
    AddTrackers,      // "add-trackers" (on a torrent download)
};
inline constexpr int kWindowKindCount = static_cast<int>(WindowKind::AddTrackers) + 1;

struct WindowRequest {
    WindowRequest() = default;
    WindowRequest(WindowKind asked, std::optional<std::uint64_t> about = std::nullopt, std::string named = {})
        : kind(asked), item(about), name(std::move(named)) {}

    WindowKind kind = WindowKind::Main;
    std::optional<std::uint64_t> item;  // the download (or the queue, for the Scheduler) it is about
    std::string name;  // Named: the name and its argument, as sent ("menu:1:font"); AddTorrent: the source
    // AddTorrent: the request from outside that brought the source (its folder, cookies, agent, referrer).
    std::optional<ipc::IpcRequest> request;
    bool operator==(const WindowRequest&) const = default;
};

// The kind's text ("show" for Named); the kind of a text, none for an unknown one or "show".
std::string_view window_kind_name(WindowKind kind);
std::optional<WindowKind> window_kind_of(std::string_view text);

// A request by name.
WindowRequest named_window(std::string name);

// The request's text: its kind's, or "show:" and the name.
std::string window_request_text(const WindowRequest& request);
// The request a text stands for ("show:NAME" is Named); none for an unknown text.
std::optional<WindowRequest> window_request_of(std::string_view text, std::optional<std::uint64_t> item = {});

}  // namespace kzo::app
