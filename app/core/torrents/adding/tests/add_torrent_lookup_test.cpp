// The Add torrent window's way through the real torrent services, end to end with a lab seed: a .torrent
// path (also in quotes) is listed by the session, an unreadable one answers the window's text; the choices
// made of the listing add the download, which fetches only the ticked files, byte for byte, and never makes
// the unticked one; the same torrent again, or a destination another download claims, is refused with the
// user's text and the result keeps its listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/torrents/adding/add_torrent_lookup.hpp"
#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/services_lab.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/view/torrents/add_torrent_state.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/shell_output.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

std::string read(const fs::path& path) {
    return platform::read_file(path).value_or("<none>");
}

class AddTorrentThroughTheServices : public testing::ServicesLab {
  protected:
    AddTorrentThroughTheServices() : ServicesLab("addtor") {}
    void lab_settings(model::Settings& s) override { s.torrent_public_trackers = false; }
    void SetUp() override {
        ServicesLab::SetUp();
        if (!set_up()) return;
        core.runtime = runtime;  // the start of an added download runs on it
        const fs::path seeded = dir.path() / "seeded" / "trio";
        fs::create_directories(seeded);
        ASSERT_TRUE(platform::write_text_file(seeded / "a.bin", first));
        ASSERT_TRUE(platform::write_text_file(seeded / "m.bin", middle));
        ASSERT_TRUE(platform::write_text_file(seeded / "z.bin", last));
        auto torrent = kzo::testing::make_engine_torrent(seeded, file, kzo::testing::TorrentVersion::V1);
        ASSERT_TRUE(torrent) << torrent.error();
        kzo::testing::PeerSpec seed;
        seed.address = "198.51.100.41/24";
        seed.torrent = file;
        seed.save = dir.path() / "seeded";
        auto started = kzo::testing::start_peer(*lab, seed, true);
        ASSERT_TRUE(started) << started.error();
        seed_peer.emplace(std::move(*started));
    }

    // The window's record once the look-up of `source`, opened with `request`, answered.
    AddTorrentState looked_up(const std::string& source, std::optional<ipc::IpcRequest> request = {}) {
        AddTorrentState state =
            new_add_torrent_state(source, (dir.path() / "dl").string(), known_torrents(core.items()), false);
        take_request_details(state, std::move(request));
        auto progress = std::make_shared<PeerProgress>();
        note_lookup_started(state, services->look_up_window_torrent(source, progress, lookup_details(state)),
                            progress, std::chrono::steady_clock::now());
        EXPECT_TRUE(lookup_busy(state));
        EXPECT_TRUE(eventually([&] { return take_lookup_answer(state, (dir.path() / "dl").string()); }, 60s));
        return state;
    }

    fs::path file = dir.path() / "trio.torrent";
    std::string first = kzo::testing::random_bytes(1 << 19, 41);
    std::string middle = kzo::testing::random_bytes(1 << 18, 42);
    std::string last = kzo::testing::random_bytes(1 << 16, 43);
};

TEST_F(AddTorrentThroughTheServices,
       TheLookUpListsAFileReadFromItsPathAndAnUnreadableOneAnswersTheWindowsText) {
    for (const std::string& source : {file.string(), "\"" + file.string() + "\""}) {
        const AddTorrentState state = looked_up(source);
        ASSERT_TRUE(state.listing) << source << ": " << shown_problem(state).value_or("");
        EXPECT_EQ(state.listing->name, "trio");
        EXPECT_EQ(real_file_count(*state.listing), 3u);
        EXPECT_FALSE(state.magnet);
    }
    const AddTorrentState missing = looked_up((dir.path() / "none.torrent").string());
    EXPECT_EQ(shown_problem(missing), "Enter a magnet link or choose a .torrent file");
    const AddTorrentState quoted_magnet = looked_up("\"magnet:?xt=urn:btih:" + std::string(40, 'a') + "\"");
    EXPECT_EQ(shown_problem(quoted_magnet), "Enter a magnet link or choose a .torrent file")
        << "read as a file name";
}

// A .torrent address whose file is larger than a .torrent file can be: the window says it is no torrent,
// also when the server announced 20 MiB and then sends nothing past its first KiB (the size is enough).
TEST_F(AddTorrentThroughTheServices, AnAddressOfAFileLargerThanATorrentCanBeIsNoTorrent) {
    auto web = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(web) << web.error();
    (*web)->route("/big.torrent", kzo::testing::reply(std::string(kTorrentFetchLimit + 1, 'd')));
    kzo::testing::TestReply announced = kzo::testing::reply(std::string(20 << 20, 'd'));
    announced.stall_after = 1024;
    (*web)->route("/announced.torrent", announced);
    for (const char* path : {"/big.torrent", "/announced.torrent"}) {
        SCOPED_TRACE(path);
        const AddTorrentState state = looked_up((*web)->url(path));
        EXPECT_FALSE(state.listing);
        EXPECT_EQ(shown_problem(state), "this is not a magnet link or a .torrent file");
    }
}

TEST_F(AddTorrentThroughTheServices,
       TheTickedFilesArriveWholeTheUntickedOneIsNeverMadeAndASecondAddIsRefused) {
    AddTorrentState state = looked_up(file.string());
    ASSERT_TRUE(state.listing) << shown_problem(state).value_or("");
    std::size_t untick = state.listing->files.size();
    for (std::size_t i = 0; i < state.listing->files.size(); ++i)
        if (state.listing->files[i].path.ends_with("m.bin")) untick = i;
    ASSERT_LT(untick, state.chosen.size());
    state.chosen[untick] = false;
    state.start_now = true;
    ASSERT_TRUE(can_add(state));
    const fs::path folder = torrent_goes_to(state);
    EXPECT_EQ(folder, dir.path() / "dl" / "trio");
    AddTorrentResult result = add_torrent_result(state, {});
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.41:6881"};
    const auto added = services->add_chosen_torrent(result);
    ASSERT_TRUE(added) << add_refusal_log_text(added.error());
    ASSERT_NE(core.find_item(*added), nullptr);
    // Download Now opens the new download's progress window, as any start the user asked for does.
    const auto& windows = core.commands.starting.progress_windows;
    EXPECT_NE(std::ranges::find(windows, *added, &ProgressWindowState::id), windows.end());
    EXPECT_EQ(core.find_item(*added)->torrent->files.value_or(std::vector<std::uint64_t>{}).size(), 2u);
    ASSERT_TRUE(eventually(
        [&] {
            services->run_torrent_tick();
            return read(folder / "a.bin") == first && read(folder / "z.bin") == last;
        },
        90s))
        << seed_peer->log();
    EXPECT_FALSE(fs::exists(folder / "m.bin"));

    AddTorrentState again = looked_up(file.string());
    EXPECT_EQ(again.error, AddTorrentError(AddRefusal{AddRefusalKind::AlreadyListed, {}}));
    EXPECT_EQ(shown_problem(again), "This torrent is already in the download list");
    EXPECT_FALSE(again.listing);
}

TEST_F(AddTorrentThroughTheServices, ADestinationAnotherDownloadClaimsIsRefusedAndTheListingStays) {
    AddTorrentState state = looked_up(file.string());
    ASSERT_TRUE(state.listing) << shown_problem(state).value_or("");
    model::Item other;
    other.id = 9;
    other.status = model::DownloadStatus::Stopped;
    other.file_name = "a.bin";
    other.dest = dir.path() / "dl" / "trio" / "a.bin";
    core.add_item(other);
    AddTorrentResult result = add_torrent_result(state, {});
    const auto added = services->add_chosen_torrent(result);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), (AddRefusal{AddRefusalKind::Claimed, other.dest.string()}))
        << add_refusal_log_text(added.error());
    EXPECT_EQ(result.listing.name, "trio") << "kept for the window";
    EXPECT_EQ(core.items().size(), 1u);
}

// The kept .torrent is written after the download is listed: when it cannot be, the user is told, and the
// download stays in the list (its start then says what is missing).
TEST_F(AddTorrentThroughTheServices, AKeptTorrentThatCannotBeWrittenIsToldAndTheDownloadStaysListed) {
    AddTorrentState state = looked_up(file.string());
    ASSERT_TRUE(state.listing) << shown_problem(state).value_or("");
    const fs::path kept_folder = kept_torrent_path(torrents, state.listing->hash).parent_path();
    fs::remove_all(kept_folder);
    ASSERT_TRUE(platform::write_text_file(kept_folder, "a file where the folder goes"));
    (void)take_worker_notices();
    AddTorrentResult result = add_torrent_result(state, {});
    const auto added = services->add_chosen_torrent(result);
    ASSERT_TRUE(added) << add_refusal_log_text(added.error());
    EXPECT_NE(core.find_item(*added), nullptr);
    std::vector<WorkerNotice> posted;
    ASSERT_TRUE(eventually(
        [&] {
            std::ranges::move(take_worker_notices(), std::back_inserter(posted));
            return !posted.empty();
        },
        10s));
    EXPECT_EQ(posted.front().title, "Add torrent");
    EXPECT_TRUE(posted.front().text.logged().starts_with("The torrent could not be saved: "))
        << posted.front().text.logged();
}

// A magnet nobody has looked up from the window for over a minute on the core's clock, then the services'
// stop as the program's: `left` is the window's Stop (or Cancel), which ends the look-up at once; either way
// the stop never waits for the minutes a look-up may take.
void stop_after_a_quiet_minute(TorrentServices& services, TorrentContext& context,
                               const platform::Clock*& core_clock, bool left) {
    platform::FakeClock clock;
    core_clock = &clock;
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'd');
    AddTorrentState state = new_add_torrent_state(magnet, "/nowhere", {}, false);
    auto progress = std::make_shared<PeerProgress>();
    std::shared_ptr<ListingSlot> slot =
        services.look_up_window_torrent(magnet, progress, lookup_details(state));
    ASSERT_TRUE(slot);
    note_lookup_started(state, slot, progress, std::chrono::steady_clock::now());
    ASSERT_TRUE(eventually([&] { return borrow_torrent_session(*context.slot) != nullptr; }, 30s));
    std::this_thread::sleep_for(500ms);  // waiting for peers by now
    if (left) {
        stop_lookup(state);
        EXPECT_TRUE(eventually(
            [&] {
                std::lock_guard hold(slot->mutex);
                return slot->outcome.has_value();
            },
            10s))
            << "the look-up went on after Stop";
    }
    services.run_torrent_tick();
    clock.advance(kIdleStop + 1s);
    services.run_torrent_tick();
    const auto before = std::chrono::steady_clock::now();
    services.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    core_clock = &platform::default_clock();
}

TEST_F(AddTorrentThroughTheServices, AMagnetsLookUpLeftByStopEndsAtOnceAndNeverHoldsTheStop) {
    stop_after_a_quiet_minute(*services, *context, core.clock, true);
}

TEST_F(AddTorrentThroughTheServices, AMagnetsLookUpStillUnderWayKeepsTheSessionAndTheStopEndsIt) {
    stop_after_a_quiet_minute(*services, *context, core.clock, false);
}

// nginx over TLS on 127.0.0.1:`port`, answering 403 to a request without the cookie "session=7".
std::expected<kzo::testing::NginxServer, std::string> cookie_gated_nginx(const fs::path& certs,
                                                                         const fs::path& files,
                                                                         std::uint16_t port) {
    kzo::testing::NginxOptions options;
    const std::string d = certs.string();
    options.extra_http = "server { listen 127.0.0.1:" + std::to_string(port) + " ssl; ssl_certificate " + d +
                         "/leaf.pem; ssl_certificate_key " + d +
                         "/leaf.key; location / { if ($http_cookie !~ " +
                         "\"session=7\") { return 403; } root " + files.string() + "; } }\n";
    auto server = kzo::testing::NginxServer::start(options);
    if (server && !kzo::testing::wait_for_port(port, 10s))
        return std::unexpected("nginx did not listen on " + std::to_string(port));
    return server;
}

TEST_F(AddTorrentThroughTheServices, AnHttpsTorrentAddressIsFetchedWithTheCookiesThatCameWithIt) {
    KZO_SKIP_IF_MISSING(kzo::testing::NginxServer::kProgram, "nginx");
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    kzo::testing::TempDir certs{"addtor-certs"};
    ASSERT_TRUE(kzo::testing::make_test_certificates(certs.path(), "IP:127.0.0.1"));
    kzo::testing::TempDir files{"addtor-files"};
    fs::copy_file(file, files.path() / "trio.torrent");
    const std::uint16_t port = kzo::testing::free_loopback_port();
    auto nginx = cookie_gated_nginx(certs.path(), files.path(), port);
    ASSERT_TRUE(nginx) << nginx.error();
    // The user trusted the server's own certificate, as Security Alert's Always does.
    std::string digest =
        kzo::testing::shell_output("/usr/bin/openssl x509 -in '" + (certs.path() / "leaf.pem").string() +
                                   "' -outform DER | /usr/bin/sha256sum");
    digest = digest.substr(0, digest.find(' '));
    ASSERT_EQ(digest.size(), 64u);
    model::Settings s = *core.settings;
    s.allowed_certs.push_back({"127.0.0.1", port, digest, model::CertProblem::Untrusted});
    // Through the swap, as the Security Alert's answer goes: the connection record changes with it.
    swap_settings(core, std::move(s));

    const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/trio.torrent";
    ipc::IpcRequest request;
    request.url = address;
    request.cookies = "session=7";
    request.dir = (dir.path() / "from-cli").string();
    const AddTorrentState state = looked_up(address, request);
    ASSERT_TRUE(state.listing) << shown_problem(state).value_or("") << "\n" << nginx->error_log();
    EXPECT_EQ(state.listing->name, "trio");
    EXPECT_EQ(state.folder, (dir.path() / "from-cli").string()) << "the command line's folder stays";
    EXPECT_NE(nginx->access_log().find(" 200 "), std::string::npos) << nginx->access_log();

    ipc::IpcRequest without = request;
    without.cookies.reset();
    const AddTorrentState bare = looked_up(address, without);
    EXPECT_FALSE(bare.listing) << "without its cookie the server refuses";
    EXPECT_NE(shown_problem(bare).value_or("").find("403"), std::string::npos)
        << shown_problem(bare).value_or("");
}

}  // namespace
}  // namespace kzo::app
