/*
 * Downloads the public tracker list when it is due and stores it in a cache shared in memory and
 * on disk. refresh_public_list_if_due has the cache read once, then claims the busy flag, notes
 * the try and spawns fetch_public_trackers. That task checks the address, downloads the body and
 * passes it to take_list, which updates the cache under its mutex and saves a copy after releasing
 * it. A failed download or a body without usable trackers leaves the last list in place.
 */
#include "app/core/torrents/lists/public_list_fetch.hpp"

#include <chrono>
#include <expected>

#include <fmt/format.h>

#include "app/core/view/jobs/job_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/public_list_download.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// Clears the flag on every way out of the task.
struct BusyReset {
    std::shared_ptr<std::atomic<bool>> busy;
    ~BusyReset() {
        if (busy) busy->store(false);
    }
};

// Makes the same check as refresh_public_list_if_due, which just returns false, but gives a
// failure text that the fetch can log.
std::expected<net::Url, JobFailure> web_address(std::string_view address) {
    std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(address));
    if (!url) return std::unexpected(PlainText{"invalid URL"});
    if (url->scheme() != "https" && url->scheme() != "http")
        return std::unexpected(PlainText{fmt::format("{}: not a web address", url->serialize())});
    return *url;
}

asio::awaitable<std::expected<std::string, JobFailure>> download_list(platform::Runtime& runtime,
                                                                      const PublicListFetch& fetch,
                                                                      const net::Url& url) {
    auto body =
        co_await torrent::download_public_list(runtime, url, fetch.folder, fetch.options, *fetch.clock);
    if (body) co_return std::move(*body);
    // The error holds either a download failure, passed on whole so that its details reach the
    // log, or a plain text.
    if (auto* failure = std::get_if<engine::DownloadFailure>(&body.error()))
        co_return std::unexpected(*failure);
    co_return std::unexpected(PlainText{std::get<std::string>(body.error())});
}

// Under the cache's lock only for the cache itself: the copy is saved outside it.
void take_list(const PublicListFetch& fetch, const fs::path& folder, std::string_view body) {
    std::optional<std::size_t> taken;
    torrent::PublicTrackerCache copy;
    {
        std::lock_guard hold(fetch.list->mutex);
        // The cache may still be unread when a fetch was not started through
        // refresh_public_list_if_due; what the disk holds is then loaded before the new list goes
        // in.
        if (!fetch.list->cache) fetch.list->cache = torrent::read_public_trackers(folder);
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(fetch.clock->system_now().time_since_epoch())
                .count();
        // A clock set before 1970 gives a negative count, which is held at 0: as an unsigned
        // number, -5 would be 18446744073709551611.
        taken = torrent::take_public_list(*fetch.list->cache, fetch.address, body,
                                          static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)));
        if (taken) copy = *fetch.list->cache;
    }
    if (!taken) {
        log::warn(kLogTarget,
                  fmt::format("public trackers: {} sent no tracker KZO may contact; the last list stays",
                              fetch.address));
        return;
    }
    // A failed save is only logged; the new list is already in the shared cache and stays in use
    // for this run.
    if (auto saved = torrent::write_public_trackers(copy, folder); !saved)
        log::warn(kLogTarget, fmt::format("public trackers: the list wasn't saved: {}", saved.error().text));
    log::info(kLogTarget, fmt::format("public trackers: {} from {}", *taken, fetch.address));
}

}  // namespace

// A setting that is empty or only spaces means the default address.
std::string public_list_address(const std::string& setting) {
    const std::string_view trimmed = platform::trim_unicode_space(setting);
    return trimmed.empty() ? std::string(kDefaultPublicListAddress) : std::string(trimmed);
}

// True only when a fetch was spawned. While the cache is not loaded the answer is false, even for
// a list that will prove due.
bool refresh_public_list_if_due(platform::Runtime& runtime, PublicListFetch fetch, std::uint64_t now) {
    std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(fetch.address));
    if (!url || (url->scheme() != "https" && url->scheme() != "http")) return false;
    SharedPublicList& list = *fetch.list;
    std::unique_lock hold(list.mutex);
    if (!list.cache) {
        // The loop never reads the disk: the first read goes to a worker, the next pass decides.
        if (!list.loading) {
            list.loading = true;
            runtime.post([shared = fetch.list, folder = fetch.folder] {
                torrent::PublicTrackerCache read = torrent::read_public_trackers(folder);
                // The disk was read before this lock, and the cache and the flag change together
                // under it, so no call sees loading cleared with the cache still empty.
                std::lock_guard done(shared->mutex);
                shared->cache = std::move(read);
                shared->loading = false;
            });
        }
        return false;
    }
    // Claims the flag in one step, so of two calls only one goes on. From here each way out must
    // clear it or hand it to the fetch, whose BusyReset does so.
    if (fetch.busy->exchange(true)) return false;
    if (!torrent::public_list_due(*list.cache, fetch.address, now)) {
        fetch.busy->store(false);
        return false;
    }
    // Noted before the outcome is known, so a fetch that fails has still left its try in the
    // cache.
    torrent::note_public_list_try(*list.cache, fetch.address, now);
    // The write works on a copy because it runs later, without the lock, while the cache may
    // change.
    torrent::PublicTrackerCache copy = *list.cache;
    hold.unlock();
    runtime.post([copy = std::move(copy), folder = fetch.folder] {
        if (auto saved = torrent::write_public_trackers(copy, folder); !saved)
            log::warn(kLogTarget,
                      fmt::format("public trackers: the list's cache wasn't saved: {}", saved.error().text));
    });
    // Moves fetch away, so it has to come after the task above has copied the folder.
    runtime.spawn(fetch_public_trackers(runtime, std::move(fetch)));
    return true;
}

asio::awaitable<void> fetch_public_trackers(platform::Runtime& runtime, PublicListFetch fetch) {
    BusyReset reset{fetch.busy};
    std::expected<std::string, JobFailure> body = std::string();
    std::expected<net::Url, JobFailure> url = web_address(fetch.address);
    if (!url) {
        body = std::unexpected(url.error());
    } else if (std::error_code ec; !fs::create_directories(fetch.folder, ec) && ec) {
        body = std::unexpected(PlainText{ec.message()});
    } else {
        body = co_await download_list(runtime, fetch, *url);
    }
    if (!body) {
        log::warn(kLogTarget, fmt::format("public trackers: {}: {}; the last list stays", fetch.address,
                                          job_failure_log_text(body.error())));
        co_return;
    }
    // Asked after the download, so the list goes to the folder in force at that moment, which may
    // differ from the one downloaded into. When the function gives none, the list is dropped.
    std::optional<fs::path> folder = fetch.torrents_folder ? fetch.torrents_folder() : fetch.folder;
    if (!folder) co_return;
    // fetch can be captured by reference because the coroutine keeps it alive while it awaits the
    // work; the body is moved in, as it is not needed afterwards.
    auto work = [&fetch, folder = *folder, bytes = std::move(*body)] { take_list(fetch, folder, bytes); };
    co_await runtime.blocking(std::move(work));
}

}  // namespace kzo::app
