#pragma once
// A requested torrent listed by the session (started first if needed): what the services, the Add torrent
// window's look-up and the feeds' look-ups share, so none of them needs the others to list one.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "app/core/ports/torrent_port.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "platform/runtime/waiting_workers.hpp"
#include "torrent/lookup_progress.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::app {

struct TorrentContext;

// The answer of a look-up: the listed torrent or why not, made into text where it is shown or logged.
using TorrentListingOutcome = std::variant<torrent::ListedTorrent, JobFailure>;

struct ListingSlot {
    std::mutex mutex;
    std::optional<TorrentListingOutcome> outcome;
};

// Starts the session if needed (bound to `binding`) and lists the torrent; blocks, so it runs beside the
// loop. A magnet's `progress`, when given, is kept current meanwhile.
TorrentListingOutcome list_requested_torrent(TorrentContext& context, const std::set<std::string>& known,
                                             const TorrentRequest& request, std::chrono::milliseconds limit,
                                             const net::AdapterBinding& binding,
                                             torrent::LookupProgress* progress = nullptr);

// Starts the session if needed and lists the torrent on a look-up thread, apart from the blocking pool; the
// slot is filled once.
std::shared_ptr<ListingSlot> spawn_torrent_listing(platform::WaitingWorkers& lookups,
                                                   std::shared_ptr<TorrentContext> context,
                                                   std::set<std::string> known, TorrentRequest request,
                                                   std::chrono::milliseconds limit,
                                                   net::AdapterBinding binding);

}  // namespace kzo::app
