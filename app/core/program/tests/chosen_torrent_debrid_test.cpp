// Add torrent's own Download Now over the program's services: with debrid torrents on and an account that
// takes them, the picked .torrent goes to that account (TorBox on our fake of the services over TLS) and
// only the ticked files come down through it; without such an account the same choices become a
// BitTorrent download of the ticked files, and the service hears nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/program/program_services.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "debrid/lib/tests/account_settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/shell_output.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

// Wraps a reply's data in the service's envelope. The data is pasted in as raw JSON, so a text
// must bring its own quotes: tb("null") gives {"success":true,"detail":"","data":null}.
std::string tb(std::string_view data) {
    return R"({"success":true,"detail":"","data":)" + std::string(data) + "}";
}

// Each test calls build() for a core with its settings, takes choices() and hands them to the
// services, then looks at the item and at what the fake service heard. The fake debrid service
// answers the API calls, and a second plain server holds the file contents its links lead to.
class ChosenTorrentDebrid : public ::testing::Test {
  protected:
    void SetUp() override {
        // Started on the test's own folder, where build() later finds the certificate leaf.pem.
        auto fake = kzo::testing::FakeDebrid::start(dir());
        ASSERT_TRUE(fake) << fake.error();
        service = std::move(*fake);
        auto files = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(files) << files.error();
        served = std::move(*files);
        served->route("/a.bin", kzo::testing::reply(200, first));
        served->route("/m.bin", kzo::testing::reply(200, middle));
        served->route("/z.bin", kzo::testing::reply(200, last));
        // The id 12 ties the replies together: the list below describes the torrent that this call
        // says it made.
        service->answer("/torbox/v1/api/torrents/createtorrent", {200, tb(R"({"torrent_id":12})")});
        // Reported as finished and present from the first look, so the transfer can go straight on
        // to fetching. The sizes come from the real contents, and m.bin is listed although the
        // tests leave it unticked.
        service->answer("/torbox/v1/api/torrents/mylist",
                        {200, tb(R"({"id":12,"name":"trio","download_finished":true,"download_present":true,)"
                                 R"("files":[{"id":1,"name":"trio/a.bin","size":)" +
                                 std::to_string(first.size()) + R"(},{"id":2,"name":"trio/m.bin","size":)" +
                                 std::to_string(middle.size()) + R"(},{"id":3,"name":"trio/z.bin","size":)" +
                                 std::to_string(last.size()) + "}]}")});
        service->script("/torbox/v1/api/torrents/requestdl",
                        {{200, tb("\"" + served->url("/a.bin") + "\"")},
                         {200, tb("\"" + served->url("/m.bin") + "\"")},
                         {200, tb("\"" + served->url("/z.bin") + "\"")}});
        service->answer("/torbox/v1/api/torrents/controltorrent", {200, tb("null")});

        // A real torrent is made from files on disk, so its hash, bytes and file list agree with
        // each other. The folder is called "trio" like the name in the service's reply.
        const fs::path seeded = dir() / "seeded" / "trio";
        fs::create_directories(seeded);
        ASSERT_TRUE(platform::write_text_file(seeded / "a.bin", first));
        ASSERT_TRUE(platform::write_text_file(seeded / "m.bin", middle));
        ASSERT_TRUE(platform::write_text_file(seeded / "z.bin", last));
        auto made = torrent::make_torrent_of(seeded);
        ASSERT_TRUE(made) << made.error();
        listing.name = "trio";
        listing.hash = made->info_hash;
        listing.bytes = made->bytes;
        auto entries = torrent::read_torrent_files(made->bytes);
        ASSERT_TRUE(entries);
        // Read back in the torrent's own order, padding included, because the ticked files are
        // given as positions in this list.
        for (const torrent::TorrentFileEntry& e : *entries)
            listing.files.push_back({e.path, e.length, e.padding});
    }
    void TearDown() override { drop(); }
    // The runs end first, then the services shut down while the core they work on is still there,
    // and the core goes last. With no core it returns at once, so TearDown can call it even when
    // SetUp stopped early.
    void drop() {
        if (!core) return;
        testing::end_all_runs(core->jobs);
        services->shutdown();
        drop_app_core(std::move(core));
    }
    const fs::path& dir() const { return f.dir.path(); }
    // Text for failure messages only: the requests the service heard, then the log and error of
    // run 1, the id expected for the first download of a fresh core.
    std::string seen_requests() const {
        std::string out;
        for (const kzo::testing::FakeRequest& r : service->requests())
            out += r.method + " " + r.target + "\n";
        if (core)
            if (auto snapshot = core->ports.views->other_run_snapshot(1)) {
                for (const auto& line : snapshot->log) out += line.text + "\n";
                out += engine::run_error_log_text(snapshot->error);
            }
        return out;
    }

    // The program's services over a core whose settings are `settings`, the fake's certificate allowed.
    void build(model::Settings settings) {
        // Set before the services and the core are made. Emplacing again on a later round ends the
        // earlier setting first.
        endpoints.emplace("KZO_TEST_DEBRID", service->base());
        // The fingerprint is the SHA-256 of the certificate in DER form. sha256sum prints a file
        // name after the digits, so only the first 64 characters are kept: 32 bytes at two hex
        // digits each.
        const std::string sha256 = kzo::testing::shell_output(
            "openssl x509 -in '" + (dir() / "leaf.pem").string() + "' -outform der | sha256sum | head -c 64");
        ASSERT_EQ(sha256.size(), 64u);
        // The exception covers this one certificate at the fake's own address and port, for being
        // untrusted and no other problem.
        settings.allowed_certs = {
            {"127.0.0.1", net::Url::parse(service->base())->port(), sha256, model::CertProblem::Untrusted}};
        // Forced on for every caller, so a test that wants it off has to change the settings again
        // after build().
        settings.debrid_torrents = true;
        // Peer discovery, port mapping and public trackers are off, so the test does not depend on
        // the network outside.
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        settings.torrent_public_trackers = false;
        services = std::make_shared<ProgramServices>(f.runtime, nullptr, false);
        services->context()->torrents_folder = [folder = dir() / "torrents"] {
            return std::optional<fs::path>(folder);
        };
        BuildOptions options = f.options();
        options.services = services;
        core = f.build(testing::empty_store(), std::move(options));
        change_settings(*core, [&](model::Settings& s) { s = settings; });
    }
    // The choices of the window: every real file but m.bin ticked, into <dir>/dl.
    AddTorrentResult choices(bool start_now) const {
        AddTorrentResult result;
        result.listing = listing;
        result.folder = dir() / "dl";
        result.start_now = start_now;
        // Positions, not names: with a.bin, m.bin and z.bin at 0, 1 and 2 and no padding between
        // them, this gives {0, 2}.
        std::vector<std::uint64_t> only;
        for (std::size_t i = 0; i < listing.files.size(); ++i)
            if (!listing.files[i].padding && !listing.files[i].path.ends_with("m.bin")) only.push_back(i);
        result.only_files = only;
        return result;
    }

    // Members are built in this order and destroyed in reverse, so the off-screen mode is set
    // before the core fixture exists, and the core goes before the services and servers it uses.
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    testing::CoreFixture f;
    std::unique_ptr<kzo::testing::FakeDebrid> service;
    std::optional<kzo::testing::ScopedVariable> endpoints;
    std::unique_ptr<kzo::testing::HttpTestServer> served;
    // The three sizes differ, so a wrong choice shows in the sum: a.bin and z.bin make 79000
    // bytes, all three 109000.
    std::string first = kzo::testing::random_bytes(70000, 51);
    std::string middle = kzo::testing::random_bytes(30000, 52);
    std::string last = kzo::testing::random_bytes(9000, 53);
    TorrentListing listing;
    std::shared_ptr<ProgramServices> services;
    std::unique_ptr<AppCore> core;
};

TEST_F(ChosenTorrentDebrid, WithAnAccountThatTakesTorrentsOnlyTheTickedFilesComeThroughIt) {
    build(debrid::test::settings_with_token_account(7, model::DebridService::TorBox, "tb-key"));
    ASSERT_TRUE(services->torrents_go_to_debrid());
    AddTorrentResult result = choices(true);
    const auto added = services->add_chosen_torrent(result);
    ASSERT_TRUE(added) << add_refusal_log_text(added.error());
    const model::Item* item = core->find_item(*added);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->torrent) << "no BitTorrent download of its own";
    ASSERT_TRUE(item->remote);
    EXPECT_EQ(item->remote->account, 7u);
    // The item keeps the ticked files by their paths inside the torrent, without the "trio/" that
    // the service puts in front.
    EXPECT_EQ(item->remote->files, (std::vector<std::string>{"a.bin", "z.bin"}));
    EXPECT_EQ(item->size, first.size() + last.size());

    const fs::path folder = dir() / "dl" / "trio";
    ASSERT_TRUE(eventually(
        [&] {
            // Waits for the last file's full contents and also for the one control call, so that
            // the checks below do not look at a transfer still under way.
            return platform::read_file(folder / "z.bin").value_or("") == last &&
                   service->hits("/torbox/v1/api/torrents/controltorrent") == 1;
        },
        60s))
        << seen_requests();
    EXPECT_EQ(platform::read_file(folder / "a.bin").value_or(""), first);
    EXPECT_FALSE(fs::exists(folder / "m.bin"));
    // The .torrent itself went up, and the service was told of the two ticked files.
    for (const kzo::testing::FakeRequest& r : service->requests()) {
        if (r.path == "/torbox/v1/api/torrents/createtorrent") {
            const auto file = r.parts.find("file");
            ASSERT_NE(file, r.parts.end());
            // The choices carry no magnet, so chosen_debrid_add sent the torrent's bytes along,
            // and they must arrive unchanged.
            EXPECT_EQ(file->second, listing.bytes);
        }
    }
    const std::optional<engine::Snapshot> run = core->ports.views->other_run_snapshot(*added);
    ASSERT_TRUE(run);
    EXPECT_TRUE(std::ranges::any_of(run->log, [](const net::LogLine& line) {
        // The 3 counts the files in the service's reply, the 2 those ticked in the choices.
        return line.text == "TorBox has the torrent: 3 file(s), downloading the 2 chosen in Add torrent";
    })) << seen_requests();
}

// Debrid torrents on, but no account takes torrents (none, or one whose service takes none); or an account
// that does, with debrid torrents off.
TEST_F(ChosenTorrentDebrid, WithoutAnAccountThatTakesThemTheChoicesStayABitTorrentDownload) {
    model::Settings none = model::default_settings();
    // Debrid is on here but no account is set, so the account check is what turns the torrent
    // away.
    none.debrid_on = true;
    model::Settings mega =
        debrid::test::settings_with_token_account(4, model::DebridService::MegaDebrid, "k");
    model::Settings off = debrid::test::settings_with_token_account(7, model::DebridService::TorBox, "k");
    for (auto& [name, settings] : std::vector<std::pair<std::string, model::Settings>>{
             {"no account", none},
             {"an account of a service without torrents", mega},
             {"torrents off", off}}) {
        SCOPED_TRACE(name);
        // Every round gets new services and a new core, while the fake service and the listing are
        // shared by all three.
        build(settings);
        if (name == "torrents off")
            change_settings(*core, [](model::Settings& s) { s.debrid_torrents = false; });
        // Not started, so only the new list entry is looked at and no BitTorrent transfer is
        // needed.
        AddTorrentResult result = choices(false);
        const auto added = services->add_chosen_torrent(result);
        ASSERT_TRUE(added) << add_refusal_log_text(added.error());
        const model::Item* item = core->find_item(*added);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->remote);
        ASSERT_TRUE(item->torrent);
        EXPECT_EQ(item->torrent->hash, listing.hash);
        // A BitTorrent item keeps the ticked files as positions, where a debrid item keeps paths.
        EXPECT_EQ(item->torrent->files, choices(false).only_files);
        // The fake is not restarted between rounds, so a request from an earlier round would show
        // up here as well.
        EXPECT_EQ(service->hits("/torbox/v1/api/torrents/createtorrent"), 0u);
        // Taken down inside the loop, since the next build() replaces the services this core works
        // with.
        drop();
    }
}

}  // namespace
}  // namespace kzo::app
