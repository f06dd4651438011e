#pragma once
// The torrent side of the core's services: the wanted session options from the settings, a torrent taken out
// of the session when its download leaves the list, and the session's orderly stop at shutdown.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/ports/app_services.hpp"
#include "app/core/torrents/torrent_start.hpp"

namespace kzo::app {

// The lower-cased info hashes of the list's torrent downloads.
std::set<std::string> known_torrents(const std::vector<model::Item>& items);

class TorrentServices : public AppServices {
  public:
    explicit TorrentServices(std::shared_ptr<platform::Runtime> runtime,
                             std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>());

    void start_torrents(const model::Settings& settings) override;
    // Never deletes files: the torrent leaves the session and what the session folder kept for it goes.
    void remove_torrent(const model::Item& item, bool with_files,
                        std::vector<std::filesystem::path> claimed) override;

    // Takes the session out of the slot (waiting for a start that holds it) and stops it in order.
    void shutdown();

    const std::shared_ptr<TorrentContext>& context() const { return context_; }

  private:
    std::shared_ptr<platform::Runtime> runtime_;
    std::shared_ptr<TorrentContext> context_;
};

}  // namespace kzo::app
