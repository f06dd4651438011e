// A magnet through a debrid account as the list sees it: the item it adds, what the list shows of the run,
// the service's transfer id kept with the item while it runs, and what the finished run leaves there.

#include "app/core/debrid/debrid_transfer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <thread>

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "ipc/data_folder.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

using testing::CoreFixture;
using testing::empty_store;
namespace fs = std::filesystem;

// The dn value is percent-encoded; decoded, it gives the folder name "My Show" that the tests
// expect.
constexpr std::string_view kMagnet =
    "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Show";

// Adding is tested apart from transferring: the debrid port's start only records the id, so an
// added item sends nothing by itself. Tests that need a real transfer call start_debrid_transfer
// themselves, with accounts that point at a local server.
struct DebridTransferTest : ::testing::Test {
    CoreFixture f;
    // Built from the fixture above it, so it is declared after it and destroyed first.
    std::unique_ptr<AppCore> core = f.build(empty_store());
    debrid::DebridAccounts accounts;
    std::vector<std::uint64_t> started;

    DebridTransferTest() {
        testing::fake_debrid(core->ports).on.start_debrid = [this](std::uint64_t id, bool) {
            started.push_back(id);
        };
        // Nothing listens there: these tests send no request.
        auto client = debrid::build_debrid_client(debrid::endpoints_below("https://127.0.0.1:9"), {});
        // The order matters: account 4 comes first but its service takes no torrents, so account 8
        // has to be found behind it.
        debrid::set_debrid_accounts(
            accounts,
            {debrid::AccountConfig{debrid::TokenCredential{"k"}, 4, debrid::ServiceKind::MegaDebrid},
             debrid::AccountConfig{debrid::TokenCredential{"k"}, 8, debrid::ServiceKind::TorBox}},
            client);
        torrents_on(true);
    }
    void torrents_on(bool on) {
        // Both switches count. Debrid itself stays on here, so the tests turn off only the part
        // for torrents.
        change_settings(*core, [on](model::Settings& s) {
            s.debrid_on = true;
            s.debrid_torrents = on;
        });
    }
    // Keeps only the text of each log entry, as the first half of the pair plays no part in these
    // checks.
    std::vector<std::string> log_of(const model::Item& item) {
        std::vector<std::string> out;
        for (const auto& entry : item.log) out.push_back(entry.second);
        return out;
    }
};

TEST_F(DebridTransferTest, AMagnetBecomesAnItemTheFirstTorrentAccountFetches) {
    DebridTorrentAdd add;
    add.magnet = std::string(kMagnet);
    add.folder = f.dir.path() / "T";
    add.files = std::vector<std::string>{"a.mkv", "b/c.srt"};
    add.size = 900;
    auto id = add_debrid_torrent(core->starter(), accounts, add);
    ASSERT_TRUE(id);
    const model::Item* item = core->find_item(*id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url, kMagnet);
    // The destination is the chosen folder plus the magnet's decoded name.
    EXPECT_EQ(item->dest, f.dir.path() / "T" / "My Show");
    EXPECT_EQ(item->size, 900u);
    EXPECT_FALSE(item->preexisting_folder);
    ASSERT_TRUE(item->remote);
    // The record holds account 8, the chosen folder without the torrent's name, and the ticked
    // files. No transfer id is there yet, as nothing has been sent to the service.
    EXPECT_EQ(*item->remote,
              (model::RemoteSpec{8, std::nullopt, f.dir.path() / "T", std::nullopt, add.files}));
    const auto lines = log_of(*item);
    // Fatal, because the index below subtracts 2 from an unsigned size and would wrap on a shorter
    // log.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Only the 2 file(s) ticked in Add torrent");
    EXPECT_EQ(lines.back(),
              "Through TorBox: the service downloads the torrent, then KZO downloads its files");
    EXPECT_EQ(core->selection.selected, std::vector<std::uint64_t>{*id});
    // The start went through the port with the new item's id, and only once.
    EXPECT_EQ(started, std::vector<std::uint64_t>{*id});
}

TEST_F(DebridTransferTest, AGivenNameAnExistingFolderAndALaterStart) {
    // The folder is there before the add, so the item has to be marked as having found it. A
    // folder that the transfer makes itself is not marked.
    fs::create_directories(f.dir.path() / "T" / "Renamed_");
    std::ofstream(f.dir.path() / "T" / "Renamed_" / "old.txt") << "x";
    DebridTorrentAdd add;
    add.magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    add.folder = f.dir.path() / "T";
    // The question mark becomes an underscore in the folder's name, while the record keeps the
    // name as it was given.
    add.name = "Renamed?";
    // With start off, the port must not be called. The item goes into the first queue instead,
    // with queue_panel_later switched off for this.
    add.start = false;
    change_settings(*core, [](model::Settings& s) { s.queue_panel_later = false; });
    auto id = add_debrid_torrent(core->starter(), accounts, add);
    ASSERT_TRUE(id);
    const model::Item* item = core->find_item(*id);
    EXPECT_EQ(item->dest, f.dir.path() / "T" / "Renamed_");
    EXPECT_TRUE(item->preexisting_folder);
    EXPECT_EQ(item->remote->renamed, "Renamed?");
    EXPECT_TRUE(started.empty());
    ASSERT_FALSE(core->queues().empty());
    EXPECT_NE(std::find(core->queues()[0].items.begin(), core->queues()[0].items.end(), *id),
              core->queues()[0].items.end());

    // Neither a given name nor a dn in the magnet is left, so the folder falls back to "torrent".
    // The request went in as a copy and can be used again.
    add.name.reset();
    EXPECT_EQ(core->find_item(*add_debrid_torrent(core->starter(), accounts, add))->dest,
              f.dir.path() / "T" / "torrent");
}

TEST_F(DebridTransferTest, NothingIsAddedWithTorrentsOffOrWithoutAnAccountThatTakesThem) {
    DebridTorrentAdd add;
    add.magnet = std::string(kMagnet);
    add.folder = f.dir.path();
    // Accounts that could take the magnet are still there, so the switch alone has to stop the
    // add.
    torrents_on(false);
    EXPECT_FALSE(add_debrid_torrent(core->starter(), accounts, add));
    EXPECT_FALSE(debrid_takes_torrents(*core->settings, accounts));
    torrents_on(true);
    // Now the switch is on, but the only account left is with a service that takes no torrents.
    debrid::set_debrid_accounts(
        accounts, {debrid::AccountConfig{debrid::TokenCredential{"k"}, 4, debrid::ServiceKind::MegaDebrid}},
        debrid::build_debrid_client(debrid::endpoints_below("https://127.0.0.1:9"), {}));
    EXPECT_FALSE(add_debrid_torrent(core->starter(), accounts, add));
    EXPECT_TRUE(core->items().empty());
    EXPECT_TRUE(started.empty());
}

// The state is filled by hand, with no transfer behind it, and read after each step. Fields set
// earlier stay set, so each step also shows which of them the snapshot leaves out.
TEST_F(DebridTransferTest, TheListSeesTheServicesProgressThenTheFilesThenTheEnd) {
    debrid::TransferState state;
    state.service_status = {debrid::ServicePhase::WithProgress, 0.4f, "TorBox"};
    state.log.push_back(
        {std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)), "Sent to TorBox"});
    engine::Snapshot s = transfer_snapshot(state);
    EXPECT_EQ(s.state, engine::RunState::Downloading);
    EXPECT_EQ(s.detail.service, "TorBox");
    EXPECT_EQ(s.detail.service_fraction, 0.4f);
    ASSERT_EQ(s.log.size(), 1u);
    // Entries are numbered from 1, not from 0.
    EXPECT_EQ(s.log[0].number, 1u);
    EXPECT_EQ(s.log[0].text, "Sent to TorBox");
    // 1700000000 s after 1970 as 100 ns steps since 1601.
    const std::uint64_t ticks = (std::uint64_t{s.log[0].time_high} << 32) | s.log[0].time_low;
    // 1700000000 seconds times 10000000 steps is 17000000000000000; with the offset from 1601 to
    // 1970 the sum is 133444736000000000.
    EXPECT_EQ(ticks, 116444736000000000ull + 17000000000000000ull);

    // The service's name is still in the state, but with no phase running the snapshot shows no
    // service, and the list turns to the bytes of the files.
    state.service_status.phase = debrid::ServicePhase::None;
    state.size = 5000;
    state.done_bytes = 3000;
    s = transfer_snapshot(state);
    EXPECT_FALSE(s.detail.service);
    EXPECT_EQ(s.size, 5000u);
    EXPECT_EQ(s.bytes_done, 3000u);

    state.state = engine::RunState::Complete;
    state.result_path = f.dir.path() / "Show";
    s = transfer_snapshot(state);
    EXPECT_EQ(s.state, engine::RunState::Complete);
    EXPECT_EQ(s.path, f.dir.path() / "Show");

    // The result path set above is still in the state. The snapshot gives it for a completed run
    // and must leave it out for a failed one.
    state.state = engine::RunState::Failed;
    state.error = engine::RunError::Words{"the service listed no files for the torrent"};
    s = transfer_snapshot(state);
    EXPECT_EQ(s.state, engine::RunState::Failed);
    EXPECT_EQ(s.error,
              engine::RunError(engine::RunError::Words{"the service listed no files for the torrent"}));
    EXPECT_FALSE(s.path);

    // A folder for the files that could not be made: the list reads the system's words.
    state.error.reset();
    // The ordinary error is empty here, so the snapshot has to take its error from the folder
    // failure.
    state.folder_failure = platform::io_error_from(std::make_error_code(std::errc::not_a_directory));
    s = transfer_snapshot(state);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(engine::run_error_log_text(*s.error),
              std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(DebridTransferTest, TheTransferIdIsKeptWithTheItemOnceAndTheEndTakesWhatTheRunWrote) {
    model::Item item;
    item.id = 3;
    item.url = std::string(kMagnet);
    item.remote = model::RemoteSpec{8, std::nullopt, f.dir.path(), std::nullopt, std::nullopt};
    core->add_item(item);
    auto state = std::make_shared<debrid::TransferState>();
    // Puts a run into the jobs by hand, under the item's id, which is how keep_transfer_ids finds
    // the two together.
    core->jobs.tasks[3].other = std::make_shared<DebridTransferRun>(state, platform::CancelToken{});
    // The service has given no id yet, so the item must stay without one.
    keep_transfer_ids(*core, core->jobs);
    EXPECT_FALSE(core->find_item(3)->remote->transfer);
    state->transfer = "31";
    keep_transfer_ids(*core, core->jobs);
    EXPECT_EQ(core->find_item(3)->remote->transfer, "31");
    // An id already kept is not replaced: the item goes on with 31, although the state now says
    // 99.
    state->transfer = "99";
    keep_transfer_ids(*core, core->jobs);
    EXPECT_EQ(core->find_item(3)->remote->transfer, "31");

    state->preexisting_folder = true;
    state->finished = {f.dir.path() / "Show" / "a.mkv"};
    // What the finished run knows goes into the item inside an edit: that the folder was there
    // before, and the paths of the files written.
    core->edit(3, [&](model::Item& held) { take_transfer_results(held, *state); });
    EXPECT_TRUE(core->find_item(3)->preexisting_folder);
    EXPECT_EQ(core->find_item(3)->written_files, state->finished);
    core->jobs.tasks.clear();
}

using kzo::testing::reply;

// TorBox has the torrent at once: one file, a.mkv of `size` bytes, served by `server` itself.
void script_torbox(kzo::testing::HttpTestServer& server, std::size_t size) {
    // The download link points back at the same server, so the file itself also comes from
    // loopback.
    const std::string a = server.url("/files/a.mkv");
    server.route("/files/a.mkv", reply(std::string(size, 'a')));
    // The shared start of an answer, left open after "data": each route adds its value and the
    // closing brace.
    const std::string tb = R"({"success":true,"detail":"","data":)";
    server.route("/torbox/v1/api/torrents/createtorrent", reply(tb + R"({"torrent_id":31}})"));
    // Id 31 is the one createtorrent gave. The torrent is complete at the first question, so a
    // transfer goes straight on to the file, and the size listed is the size served.
    server.route("/torbox/v1/api/torrents/mylist",
                 reply(tb +
                       R"({"id":31,"name":"Show","download_state":"completed",)"
                       R"("download_finished":true,"download_present":true,"files":[)"
                       R"({"id":0,"name":"Show/a.mkv","size":)" +
                       std::to_string(size) + "}]}}"));
    // Here data is a plain string, the file's link, and not an object.
    server.route("/torbox/v1/api/torrents/requestdl", reply(tb + "\"" + a + "\"}"));
    server.route("/torbox/v1/api/torrents/controltorrent", reply(tb + "null}"));
}

// The accounts returned hold a client with live connections once a transfer has run, so the caller
// has to destroy them before the runtime that carried it.
debrid::DebridAccounts torbox_at(kzo::testing::HttpTestServer& server) {
    debrid::DebridAccounts accounts;
    debrid::set_debrid_accounts(
        accounts, {debrid::AccountConfig{debrid::TokenCredential{"k"}, 8, debrid::ServiceKind::TorBox}},
        debrid::build_debrid_client(debrid::endpoints_below(server.url("")), {}));
    return accounts;
}

// A .torrent handed in (the phone's bytes, a file's path) becomes an item whose magnet is made of it; its
// bytes wait in the data folder, the start sends them to the service in place of the magnet, and the
// finished transfer takes them away. Bytes that are no torrent are left to the torrent side.
TEST_F(DebridTransferTest, ATorrentFileIsKeptUntilItsStartSendsItsBytesToTheService) {
    // The data folder is one setting for the whole process, so a folder that is already set is
    // left alone.
    if (!ipc::data_folder()) ipc::set_data_folder_override(f.dir.path() / "data");
    ASSERT_TRUE(ipc::data_folder());
    const fs::path share = f.dir.path() / "share" / "Show";
    fs::create_directories(share);
    ASSERT_TRUE(platform::write_text_file(share / "a.mkv", std::string(3000, 'a')));
    // A real torrent, made from a real folder, because both the info hash and the bytes are
    // compared below.
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    // The path is spelled out here and not asked of the code under test, so a changed location
    // would be noticed.
    const fs::path kept = *ipc::data_folder() / "debrid" / (made->info_hash + ".torrent");

    TorrentRequest refused;
    // This is complete bencode, a dictionary whose "info" is the number 1. A torrent needs a
    // dictionary there, so the bytes are refused.
    refused.torrent_data = "d4:infoi1ee";
    DebridTorrentAdd none;
    EXPECT_FALSE(take_debrid_source(refused, none));
    TorrentRequest missing;
    // No file was written at this path: a file that can't be read is refused in the same way as
    // one that is no torrent.
    missing.torrent_file = f.dir.path() / "none.torrent";
    DebridTorrentAdd unused;
    EXPECT_FALSE(take_debrid_source(missing, unused));

    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    script_torbox(**server, 3000);
    // The runtime first: the accounts' connections live on it and must go before it.
    platform::Runtime runtime("debrid-file-test", 2);
    debrid::DebridAccounts served = torbox_at(**server);
    const fs::path file = f.dir.path() / "Show.torrent";
    ASSERT_TRUE(platform::write_text_file(file, made->bytes));
    TorrentRequest request;
    request.torrent_file = file;
    DebridTorrentAdd add;
    ASSERT_TRUE(take_debrid_source(request, add));
    // The bytes go along unchanged, so the service receives the very file that was handed in.
    EXPECT_EQ(add.torrent, made->bytes);
    add.folder = f.dir.path() / "T";
    auto id = add_debrid_torrent(core->starter(), served, add);
    ASSERT_TRUE(id);
    const model::Item* item = core->find_item(*id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->url.starts_with("magnet:?xt=urn:btih:" + made->info_hash + "&dn=Show")) << item->url;
    EXPECT_EQ(item->dest, f.dir.path() / "T" / "Show");
    // Adding has already written the bytes to the data folder, before any transfer starts.
    EXPECT_EQ(platform::read_file(kept).value_or(""), made->bytes);

    // The add above only reached the recording port; this is the start that talks to the server.
    auto state = start_debrid_transfer(core->starter(), *id, runtime, served);
    ASSERT_TRUE(state);
    // The transfer's threads write the state, so each look at it takes its mutex and lets it go
    // between the tries.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard lock(state->mutex);
        return !engine::is_running(state->state);
    }));
    {
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
    }
    std::optional<kzo::testing::SeenRequest> upload;
    // Goes through all requests and keeps the last upload seen; the copy stays valid after the
    // loop.
    for (const auto& seen : (*server)->requests())
        if (seen.path == "/torbox/v1/api/torrents/createtorrent") upload = seen;
    ASSERT_TRUE(upload);
    // The torrent's raw bytes are in the body and the word "magnet" is nowhere in it: the service
    // gets one source, not both.
    EXPECT_NE(upload->body.find(made->bytes), std::string::npos);
    EXPECT_EQ(upload->body.find("magnet"), std::string::npos);
    // One listed file: it lands in the folder itself.
    EXPECT_TRUE(platform::read_file(f.dir.path() / "T" / "a.mkv") == std::string(3000, 'a'));
    // Taking the results of the finished transfer is what removes the kept file, so the check
    // comes after it.
    core->edit(*id, [&](model::Item& held) { take_transfer_results(held, *state); });
    EXPECT_FALSE(fs::exists(kept));
    core->jobs.tasks.clear();
}

// The file a transfer fetches runs under the item's own limit and the program's, as any download, and a
// limit lifted while it runs lets it go on at full speed.
TEST_F(DebridTransferTest, TheSpeedLimitsHoldForTheFileATransferFetchesAndChangeWhileItRuns) {
    enum class Limit { Own, Global };
    // 1 MiB takes about 16 seconds at 64 KiB a second, long enough to watch the limit at work.
    constexpr std::size_t kSize = 1 << 20;
    for (Limit limit : {Limit::Own, Limit::Global}) {
        SCOPED_TRACE(limit == Limit::Own ? "the item's own limit" : "the program's limit");
        // Each round gets its own server, runtime and accounts. They are destroyed in the reverse
        // order, so the connections go first.
        auto server = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        script_torbox(**server, kSize);
        platform::Runtime runtime("debrid-limit-test", 2);  // before the accounts, as above
        debrid::DebridAccounts served = torbox_at(**server);
        DebridTorrentAdd add;
        add.magnet = std::string(kMagnet);
        // A folder for each round, so that the second does not meet the first one's a.mkv.
        add.folder = f.dir.path() / (limit == Limit::Own ? "own" : "global");
        auto id = add_debrid_torrent(core->starter(), served, add);
        ASSERT_TRUE(id);
        // The two limits have different units: the item's is in bytes, the program's in KiB. Both
        // come to 65536 bytes a second.
        if (limit == Limit::Own)
            core->edit(*id, [&](model::Item& held) { held.own_limit = 64 * 1024; });
        else
            change_settings(*core, [](model::Settings& s) {
                s.global_limit_on = true;
                s.global_limit_kb = 64;
            });
        auto state = start_debrid_transfer(core->starter(), *id, runtime, served);
        ASSERT_TRUE(state);
        auto done = [&] { return transfer_snapshot(*state).bytes_done; };
        // Waits for the first bytes, so that the time measured next doesn't include the requests
        // to the service.
        ASSERT_TRUE(kzo::testing::eventually([&] { return done() > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // About 64 KiB a second: far from the whole MiB that loopback gives in a moment.
        EXPECT_LT(done(), kSize / 3);
        // Shows that the count is low because the transfer is slowed, not because it has stopped
        // or failed.
        EXPECT_TRUE(engine::is_running(transfer_snapshot(*state).state));

        if (limit == Limit::Own) {
            core->edit(*id, [&](model::Item& held) { held.own_limit.reset(); });
            // Changing the item's limit is followed by an explicit call that brings the limits to
            // the running transfer; the settings change in the other branch needs no such call.
            apply_speed_limiter(core->command_context().store, *core->settings);
        } else {
            change_settings(*core, [](model::Settings& s) { s.global_limit_on = false; });
        }
        // More than two thirds of the file were left, over 10 seconds at the old limit. Ending
        // within 5 shows that the running transfer took up the change.
        ASSERT_TRUE(kzo::testing::eventually(
            [&] { return !engine::is_running(transfer_snapshot(*state).state); }, std::chrono::seconds(5)));
        EXPECT_EQ(transfer_snapshot(*state).state, engine::RunState::Complete);
        EXPECT_EQ(fs::file_size(add.folder / "a.mkv"), kSize);
        // The tasks go while this round's runtime and server are still there.
        core->jobs.tasks.clear();
    }
}

// A .torrent file handed to the window program from outside goes to the debrid route first, marked so that
// only an account may take it; without one, or with debrid torrents off, it waits for the Add torrent window.
TEST_F(DebridTransferTest, ATorrentFileHandedInTriesTheDebridRouteBeforeTheAddTorrentWindow) {
    // Makes the core act as the window program, so that requests for windows reach the face.
    core->headless = false;
    std::vector<TorrentRequest> asked;
    bool taken = true;
    // Stands in for the route and answers with whatever `taken` holds at that moment; it is
    // captured by reference, so the test can change the answer between calls.
    testing::fake_torrents(core->ports).on.add_torrent_request = [&](TorrentRequest request) {
        asked.push_back(std::move(request));
        return taken;
    };
    ipc::IpcRequest r;
    // The request carries a plain path and not a link. No file is written there, as only the path
    // is passed on.
    r.url = (f.dir.path() / "Show.torrent").string();
    // Empties the list after reading it, so each expectation sees only the windows asked for since
    // the last one.
    auto windows = [&] {
        std::vector<std::string> out;
        for (const WindowRequest& w : f.face->windows) out.push_back(window_request_text(w));
        f.face->windows.clear();
        return out;
    };
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), R"({"pending":true})");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].torrent_file, f.dir.path() / "Show.torrent");
    // With this mark a request that no account takes must not start an ordinary torrent; the user
    // still has to see the Add torrent window first.
    EXPECT_TRUE(asked[0].debrid_only);
    EXPECT_FALSE(asked[0].magnet);
    // Taken by the account: no Add torrent window, the main window comes forward with the new download.
    EXPECT_EQ(windows(), std::vector<std::string>{"main"});

    // The route is asked again and declines, so the file falls through to the window and there is
    // no pending answer.
    taken = false;
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), std::nullopt);
    EXPECT_EQ(windows(), std::vector<std::string>{"add-torrent"});
    torrents_on(false);
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), std::nullopt);
    EXPECT_EQ(windows(), std::vector<std::string>{"add-torrent"});
    // Still two, from the first two calls: with debrid torrents off, the third went to the window
    // without asking the route.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(core->items().empty());
}

}  // namespace
}  // namespace kzo::app
