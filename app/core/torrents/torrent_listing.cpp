/*
 * Turns a request into a torrent source and has the session list it, starting the session inside
 * the same gate run. list_requested_torrent does this on the calling thread; spawn_torrent_listing
 * posts it to a look-up worker and hands back a slot at once. That slot's outcome stays empty
 * until the worker stores the result under its mutex, so readers take the same mutex.
 */
#include "app/core/torrents/torrent_listing.hpp"

#include "app/core/app_core.hpp"
#include "app/core/torrents/torrent_start.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

TorrentListingOutcome list_requested_torrent(TorrentContext& context, const std::set<std::string>& known,
                                             const TorrentRequest& request, std::chrono::milliseconds limit,
                                             const net::AdapterBinding& binding,
                                             torrent::LookupProgress* progress) {
    // The magnet is the fallback: data in the request wins over a file path, and a path over the
    // magnet. A file that cannot be read ends the look-up here, before any session is started.
    torrent::TorrentSource source = torrent::MagnetSource{request.magnet.value_or("")};
    if (request.torrent_data) {
        source = torrent::TorrentFileSource{*request.torrent_data};
    } else if (request.torrent_file) {
        auto bytes = torrent::read_torrent_file(*request.torrent_file);
        if (!bytes) return JobFailure(torrent::torrent_file_failure(bytes.error()));
        source = torrent::TorrentFileSource{std::move(*bytes)};
    }
    // Set beforehand because the gate may not run the work; the closing text is then the answer.
    TorrentListingOutcome answer = JobFailure(CatalogueText{kClosingText});
    context.gate->run([&] {
        auto started = start_torrents(context, known, binding);
        if (auto* failure = std::get_if<engine::RunError>(&started)) {
            answer = JobFailure(*failure);
            return;
        }
        auto listed = torrent::list_torrent(*std::get<torrent::SessionPtr>(started), source, limit, progress);
        if (listed)
            answer = std::move(*listed);
        else
            answer = JobFailure(torrent::torrent_run_error(listed.error()));
    });
    return answer;
}

std::shared_ptr<ListingSlot> spawn_torrent_listing(platform::WaitingWorkers& lookups,
                                                   std::shared_ptr<TorrentContext> context,
                                                   std::set<std::string> known, TorrentRequest request,
                                                   std::chrono::milliseconds limit,
                                                   net::AdapterBinding binding) {
    auto slot = std::make_shared<ListingSlot>();
    lookups.post([slot, context = std::move(context), known = std::move(known), request = std::move(request),
                  limit, binding = std::move(binding)] {
        // Runs without the slot's lock, so a reader is not held up while the look-up waits.
        TorrentListingOutcome outcome = list_requested_torrent(*context, known, request, limit, binding);
        std::lock_guard hold(slot->mutex);
        slot->outcome = std::move(outcome);
    });
    return slot;
}

}  // namespace kzo::app
