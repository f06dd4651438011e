#pragma once
// The torrent services over a core of the test's own, in a network lab of its own: no DHT, no UPnP, a
// torrents folder under the test's folder. A test adds its seeds and downloads.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/torrents/ownership/ledger.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"

namespace kzo::app::testing {

class ServicesLab : public ::testing::Test {
  protected:
    explicit ServicesLab(const char* name)
        : dir(name),
          runtime(std::make_shared<platform::Runtime>(name, 2)),
          services(std::make_shared<TorrentServices>(runtime, context)) {}

    void SetUp() override {
        KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent");
        KZO_SKIP_WITHOUT_NETNS();
        auto made = kzo::testing::NetLab::create();
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
        context->torrents_folder = [folder = torrents] {
            return std::optional<std::filesystem::path>(folder);
        };
        model::Settings s = model::default_settings();
        s.torrent_dht = false;
        s.torrent_upnp = false;
        lab_settings(s);
        core.settings = std::make_shared<const model::Settings>(s);
        store_torrent_options(*context, build_torrent_options(s, torrents, engine::NetworkOptions{}));
        use_services(core, services);
    }
    void TearDown() override { services->shutdown(); }
    // Download 1 as the program lists an added torrent: stopped, its .torrent kept and its empty ownership
    // record written.
    void list_stopped(const model::TorrentSpec& spec, const std::string& bytes, std::string file_name,
                      std::filesystem::path dest) {
        const std::filesystem::path kept = kept_torrent_path(torrents, spec.hash);
        std::filesystem::create_directories(kept.parent_path());
        ASSERT_TRUE(platform::write_text_file(kept, bytes));
        Ledger ledger;
        ledger.token = spec.ownership->token;
        ASSERT_TRUE(write_ownership(ledger, torrents));
        model::Item item;
        item.id = 1;
        item.status = model::DownloadStatus::Stopped;
        item.file_name = std::move(file_name);
        item.dest = std::move(dest);
        item.torrent = spec;
        core.add_item(std::move(item));
    }
    // A fixture's own changes to the lab's settings.
    virtual void lab_settings(model::Settings&) {}
    // Whether SetUp went through: a fixture's own set-up goes on only then.
    bool set_up() const { return !IsSkipped() && !HasFatalFailure(); }

    kzo::testing::TempDir dir;
    std::filesystem::path torrents = dir.path() / "torrents";
    std::unique_ptr<kzo::testing::NetLab> lab;
    std::optional<kzo::testing::ServerProcess> seed_peer;
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    std::shared_ptr<platform::Runtime> runtime;
    std::shared_ptr<TorrentServices> services;
    AppCore core;
};

}  // namespace kzo::app::testing
