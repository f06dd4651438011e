#pragma once
// The Add torrent window's look-up task on the shared runtime: a magnet link's metadata from its peers, a
// .torrent read from its path, or fetched from its web address (at most 10 MiB) first; then listed by the
// session as a request's torrent is. It writes exactly one value into its slot, the listing or the user's
// text of why not, and asks for a repaint; a task the window let go answers into a slot nobody reads.

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/core/commands/download_request.hpp"
#include "app/core/view/torrents/add_torrent_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/waiting_workers.hpp"

namespace kzo::app {

struct TorrentContext;
struct ListingSlot;

inline constexpr std::size_t kTorrentFetchLimit = 10 * 1024 * 1024;

// A web address is fetched with `fetch` (the request that came with it), else with `own`, the program's own
// network options, whose adapter binding a session started for the listing takes.
// The engine's wait for a magnet's file list runs on `lookups`, apart from the blocking pool.
std::shared_ptr<ListingSlot> spawn_window_lookup(
    platform::Runtime& runtime, std::shared_ptr<platform::WaitingWorkers> lookups,
    std::shared_ptr<TorrentContext> context, std::set<std::string> known, TorrentLookupSource source,
    std::shared_ptr<PeerProgress> progress, std::chrono::milliseconds limit, engine::DownloadOptions own,
    std::function<void()> repaint = {}, std::optional<DownloadRequest> fetch = std::nullopt);

}  // namespace kzo::app
