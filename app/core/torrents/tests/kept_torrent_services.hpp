#pragma once
// The torrent services over a core of the test's own and a torrents folder, with no session: what the core
// reads of a torrent from its kept .torrent file alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/core_services.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app::testing {

// Keeps `bytes` as the .torrent file of the torrent `hash` in `torrents`, as an added torrent's is kept.
inline void keep_torrent_file(const std::filesystem::path& torrents, const std::string& hash,
                              const std::string& bytes) {
    const std::filesystem::path kept = kept_torrent_path(torrents, hash);
    std::filesystem::create_directories(kept.parent_path());
    ASSERT_TRUE(platform::write_text_file(kept, bytes));
}

// Download 1, the torrent `hash` fetched into `folder`; its status is the test's.
inline model::Item kept_torrent_item(const std::string& hash, const std::filesystem::path& folder) {
    model::Item item;
    item.id = 1;
    item.dest = folder;
    item.torrent = model::TorrentSpec{};
    item.torrent->hash = hash;
    item.torrent->folder = folder;
    return item;
}

struct KeptTorrentServices {
    KeptTorrentServices(const char* name, std::filesystem::path torrents_folder)
        : torrents(std::move(torrents_folder)),
          runtime(std::make_shared<platform::Runtime>(name, 1)),
          services(std::make_shared<TorrentServices>(runtime, context)) {
        context->torrents_folder = [folder = torrents] {
            return std::optional<std::filesystem::path>(folder);
        };
        core.settings = std::make_shared<const model::Settings>(model::default_settings());
        use_services(core, services);
        core.runtime = runtime;
    }
    ~KeptTorrentServices() { services->shutdown(); }
    KeptTorrentServices(const KeptTorrentServices&) = delete;
    KeptTorrentServices& operator=(const KeptTorrentServices&) = delete;

    std::filesystem::path torrents;
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    std::shared_ptr<platform::Runtime> runtime;
    std::shared_ptr<TorrentServices> services;
    AppCore core;
};

}  // namespace kzo::app::testing
