#include "app/core/torrents/torrent_services.hpp"

#include "engine/task/network_options.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "torrent/storage_files.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// Out of the engine without its files; the session folder's side files go with it.
void take_out(torrent::TorrentSession& session, const std::string& key) {
    if (auto removed = torrent::remove_torrent(session, key, false); !removed)
        log::warn(kLogTarget, "torrent " + key + ": not taken out: " + torrent::describe(removed.error()));
    const std::filesystem::path folder = torrent::session_folder(session);
    torrent::forget_authorized_torrent(folder, key);
    torrent::forget_session_storage(folder, key);
}

}  // namespace

std::set<std::string> known_torrents(const std::vector<model::Item>& items) {
    std::set<std::string> known;
    for (const model::Item& item : items)
        if (item.torrent && !item.torrent->hash.empty())
            known.insert(platform::to_ascii_lower(item.torrent->hash));
    return known;
}

TorrentServices::TorrentServices(std::shared_ptr<platform::Runtime> runtime,
                                 std::shared_ptr<TorrentContext> context)
    : runtime_(std::move(runtime)), context_(std::move(context)) {}

void TorrentServices::start_torrents(const model::Settings& settings) {
    std::optional<std::filesystem::path> folder = context_->torrents_folder();
    store_torrent_options(
        *context_, folder ? build_torrent_options(settings, *folder, engine::published_adapter_binding())
                          : std::nullopt);
    const std::uint64_t kb = settings.torrent_upload_kb == 0 ? 1 : settings.torrent_upload_kb;
    context_->upload_limit->set({settings.torrent_upload_on, kb * 1024});
}

void TorrentServices::remove_torrent(const model::Item& item, bool /*with_files*/,
                                     std::vector<std::filesystem::path> /*claimed*/) {
    if (!item.torrent || item.torrent->hash.empty()) return;
    std::string key = platform::to_ascii_lower(item.torrent->hash);
    // Without a running session the next start drops it from the saved list: the list no longer knows it.
    torrent::SessionPtr session = borrow_torrent_session(*context_->slot);
    if (!session || !runtime_) return;
    runtime_->post([session = std::move(session), key = std::move(key)] { take_out(*session, key); });
}

void TorrentServices::shutdown() {
    torrent::SessionPtr session;
    {
        std::lock_guard hold(context_->slot->mutex);
        session = std::move(context_->slot->session);
        context_->slot->session.reset();
    }
    context_->running_options->set(std::nullopt);
    if (session) torrent::shutdown_torrent_session(*session);
}

}  // namespace kzo::app
