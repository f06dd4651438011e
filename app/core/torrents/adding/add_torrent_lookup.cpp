/*
 * Runs one torrent look-up as a coroutine on its own strand and leaves the answer in a shared
 * slot. spawn_window_lookup makes the slot, starts look_up and returns without waiting. look_up
 * takes a magnet as it stands, fetches a web address, or leaves a path for the worker to read,
 * then has the torrent listed on the waiting workers. Success, failure and a thrown exception all
 * end in put, which stores the outcome and then asks for the repaint.
 */
#include "app/core/torrents/adding/add_torrent_lookup.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include "app/core/torrents/feeds/rss_tasks.hpp"
#include "app/core/torrents/torrent_listing.hpp"
#include "engine/task/network_options.hpp"
#include "platform/text/text.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

namespace {

using Answer = TorrentListingOutcome;

void put(const std::shared_ptr<ListingSlot>& slot, Answer answer, const std::function<void()>& repaint) {
    {
        // The lock ends before repaint is called, so a callback that reads the slot at once does
        // not meet a held mutex.
        std::lock_guard hold(slot->mutex);
        slot->outcome = std::move(answer);
    }
    if (repaint) repaint();
}

// Everything is taken by value because the coroutine outlives the call that starts it; references
// to the caller's arguments would dangle after the first suspension.
asio::awaitable<void> look_up(std::shared_ptr<platform::WaitingWorkers> lookups,
                              std::shared_ptr<TorrentContext> context, std::set<std::string> known,
                              TorrentLookupSource source, std::shared_ptr<PeerProgress> progress,
                              std::chrono::milliseconds limit, engine::DownloadOptions own,
                              std::shared_ptr<ListingSlot> slot, std::function<void()> repaint,
                              std::optional<DownloadRequest> fetch) {
    // Copied first, because `own` may be moved into `fetch` below while the listing still needs
    // the binding.
    net::AdapterBinding binding = own.connection.adapter;
    TorrentRequest request;
    if (source.magnet) {
        request.magnet = source.trimmed;
    } else if (source.address) {
        if (!fetch) fetch = DownloadRequest{std::move(own), {}};
        auto fetched = co_await fetch_small_file(*source.address, std::move(fetch->options),
                                                 kTorrentFetchLimit, std::move(fetch->headers));
        if (!fetched) {
            // Larger than a .torrent file can be: said as for any file that is no torrent.
            JobFailure failure =
                fetched.error().too_large
                    ? JobFailure(CatalogueText{"this is not a magnet link or a .torrent file"})
                    : std::move(fetched.error().failure);
            put(slot, std::move(failure), repaint);
            co_return;
        }
        request.torrent_data = std::move(*fetched);
    }
    auto work = [context, known = std::move(known), request = std::move(request), path = source.unquoted,
                 progress = std::move(progress), limit, binding = std::move(binding)]() mutable -> Answer {
        // Neither field is set when the source is a path. The file is read here, on the worker, so
        // that the disk does not hold up the runtime's strand.
        if (!request.magnet && !request.torrent_data) {
            auto bytes = torrent::read_torrent_file(path);
            if (!bytes) return CatalogueText{"Enter a magnet link or choose a .torrent file"};
            request.torrent_data = std::move(*bytes);
        }
        return list_requested_torrent(*context, known, request, limit, binding, progress.get());
    };
    auto listing = lookups->run(std::move(work));
    put(slot, co_await std::move(listing), repaint);
}

}  // namespace

std::shared_ptr<ListingSlot> spawn_window_lookup(
    platform::Runtime& runtime, std::shared_ptr<platform::WaitingWorkers> lookups,
    std::shared_ptr<TorrentContext> context, std::set<std::string> known, TorrentLookupSource source,
    std::shared_ptr<PeerProgress> progress, std::chrono::milliseconds limit, engine::DownloadOptions own,
    std::function<void()> repaint, std::optional<DownloadRequest> fetch) {
    auto slot = std::make_shared<ListingSlot>();
    asio::co_spawn(asio::make_strand(runtime.executor()),
                   look_up(std::move(lookups), std::move(context), std::move(known), std::move(source),
                           std::move(progress), limit, std::move(own), slot, repaint, std::move(fetch)),
                   [slot, repaint](std::exception_ptr thrown) {
                       // An exception leaves look_up before its put, and without this the slot
                       // would stay empty and the window would go on waiting. After a normal end
                       // the slot is already filled.
                       if (thrown)
                           put(slot,
                               PlainText{"the look-up ended early: " + platform::describe_exception(thrown)},
                               repaint);
                   });
    return slot;
}

}  // namespace kzo::app
