// A download waiting for a new address takes the link the browser hands over when it is the same file
// from the same site, and goes on from its part file; any other link stays a new download.
#include "app/core/intake/handoffs/new_address.hpp"

#include <gtest/gtest.h>

#include <random>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A request holding just the address and the browser flag, which new_address_candidate accepts as
// it is. Tests change one field from here, so a refusal can be put down to that field.
ipc::IpcRequest browser_link(std::string url) {
    ipc::IpcRequest r;
    r.url = std::move(url);
    r.browser_handoff = true;
    return r;
}

// Sets the waiting flag beside an Error status. The flag is what the match needs, not Error: the
// loopback test below hands an address to a download that is Stopped.
model::Item waiting(std::uint64_t id, std::string url, std::string name, std::optional<std::uint64_t> size) {
    model::Item item;
    item.id = id;
    item.url = std::move(url);
    item.file_name = std::move(name);
    item.size = size;
    item.status = model::DownloadStatus::Error;
    item.waits_for_address = true;
    return item;
}

TEST(NewAddress, OnlyAPlainBrowserLinkIsACandidate) {
    const std::string url = "https://cdn2.example.com/get/Report.PDF?sig=2";
    // Asserted first because the next lines dereference the optional, which must not be empty
    // there.
    ASSERT_TRUE(new_address_candidate(url, browser_link(url)));
    // The name comes from the last part of the path, without the query, and keeps its letter case;
    // matching ignores case later.
    EXPECT_EQ(new_address_candidate(url, browser_link(url))->file_name, "Report.PDF");
    // The host cdn2.example.com is cut down to example.com, so that two hosts of one site compare
    // equal.
    EXPECT_EQ(new_address_candidate(url, browser_link(url))->domain, "example.com");
    // Each entry spoils one field of a fresh good request. The lambdas capture nothing, which is
    // what lets them convert to plain function pointers.
    const std::pair<const char*, void (*)(ipc::IpcRequest&)> refused[] = {
        {"not from the browser", [](ipc::IpcRequest& r) { r.browser_handoff = false; }},
        {"from a phone", [](ipc::IpcRequest& r) { r.from_remote = true; }},
        {"from a private window", [](ipc::IpcRequest& r) { r.is_private = true; }},
        {"with POST data", [](ipc::IpcRequest& r) { r.post = "a=1"; }},
    };
    for (const auto& [what, change] : refused) {
        ipc::IpcRequest r = browser_link(url);
        change(r);
        EXPECT_FALSE(new_address_candidate(url, r)) << what;
    }
    // A name given in the request wins over the one in the address: the result is a_b_c.pdf, not
    // Report.PDF, with the slash and the colon each replaced by an underscore.
    ipc::IpcRequest named = browser_link(url);
    named.name = "a/b:c.pdf";
    EXPECT_EQ(new_address_candidate(url, named)->file_name, "a_b_c.pdf") << "made safe";
}

TEST(NewAddress, TheDownloadMustBeTheSameFileFromTheSameSite) {
    ipc::IpcRequest r = browser_link("https://cdn2.example.com/new/report.pdf");
    // Size and page are filled in so that the table can test both: the size against the download's
    // 1000, the page against the page a download was found on.
    r.size = 1000;
    r.page_url = "https://www.pages.test/list";
    const AddressCandidate c = *new_address_candidate(*r.url, r);
    struct Case {
        const char* what;
        void (*change)(model::Item&);
        bool running;
        // No value means the link does not belong to the download; a number means it does, and how
        // well.
        std::optional<int> score;
    };
    // A known, equal size scores 2 and an unknown one still matches with 1, while a size that
    // differs (999 against 1000) rules the download out altogether.
    const Case cases[] = {
        {"same site, same size", [](model::Item&) {}, false, 2},
        {"size unknown", [](model::Item& i) { i.size.reset(); }, false, 1},
        {"name in other letter case", [](model::Item& i) { i.file_name = "REPORT.pdf"; }, false, 2},
        {"another name", [](model::Item& i) { i.file_name = "report2.pdf"; }, false, std::nullopt},
        {"another size", [](model::Item& i) { i.size = 999; }, false, std::nullopt},
        {"not waiting", [](model::Item& i) { i.waits_for_address = false; }, false, std::nullopt},
        {"running", [](model::Item&) {}, true, std::nullopt},
        {"complete", [](model::Item& i) { i.status = model::DownloadStatus::Complete; }, false, std::nullopt},
        {"private", [](model::Item& i) { i.private_window = true; }, false, std::nullopt},
        {"in a package",
         [](model::Item& i) {
             i.package = model::PackageTag{1, "p", false, false};
         },
         false, std::nullopt},
        {"a video", [](model::Item& i) { i.video = model::VideoSpec{}; }, false, std::nullopt},
        {"the same address", [](model::Item& i) { i.url = "https://cdn2.example.com/new/report.pdf"; }, false,
         std::nullopt},
        {"another site", [](model::Item& i) { i.url = "https://files.other.test/report.pdf"; }, false,
         std::nullopt},
        {"another site, found on a page of the same site",
         [](model::Item& i) {
             i.url = "https://files.other.test/report.pdf";
             i.page = "https://pages.test/older";
         },
         false, 2},
    };
    for (const Case& k : cases) {
        // Built anew for each case, so no change carries over. Its host cdn1.example.com differs
        // from the link's cdn2.example.com but shares the site, so the unchanged row matches.
        model::Item item = waiting(7, "https://cdn1.example.com/old/report.pdf", "report.pdf", 1000);
        k.change(item);
        auto match = download_matches_new_address(c, item, k.running);
        EXPECT_EQ(match ? std::optional<int>(match->score) : std::nullopt, k.score) << k.what;
    }
}

TEST(NewAddress, SettingTheAddressEndsTheWait) {
    model::Item item = waiting(3, "https://a.test/x", "x", std::nullopt);
    item.error = "Forbidden";
    item.replace_file = "/tmp/old-x";
    // An Error row yields a change to Stopped together with its reason; the Queued row further
    // down yields none, though it is given an address in the same way.
    EXPECT_EQ(set_download_address(item, "https://b.test/x"),
              (StatusChange{model::DownloadStatus::Stopped, "a new address"}));
    EXPECT_EQ(item.url, "https://b.test/x");
    EXPECT_FALSE(item.waits_for_address);
    EXPECT_FALSE(item.error);
    EXPECT_FALSE(item.replace_file);
    item.status = model::DownloadStatus::Queued;
    EXPECT_EQ(set_download_address(item, "https://c.test/x"), std::nullopt) << "only Error changes";
}

// Runs a whole core against a real server on the loopback address. TearDown ends the runs and
// drops the core while the server and the folder of f still exist.
class NewAddressOnLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        // The fixed seed gives the same bytes in every run. Random content makes a wrongly joined
        // file show: a piece written at the wrong offset would not equal the body.
        std::mt19937_64 gen(42);
        body.resize(400'000);
        for (char& c : body) c = static_cast<char>(gen() & 0xff);
        fs::create_directories(f.dir.path() / "Downloads");
        core = f.build(testing::empty_store());
        core->headless = true;
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an assertion in SetUp failed, and then the core may
        // not have been built.
        if (!core) return;
        testing::end_all_runs(core->jobs);
        drop_app_core(std::move(core));
    }
    // Looked up afresh on each call, so the tests keep no pointer into the list across a tick or
    // an added download.
    const model::Item* item(std::uint64_t id) { return core->find_item(id); }
    bool settles(std::uint64_t id, model::DownloadStatus status) {
        return testing::eventually(
            [&] {
                // The poll drives the core itself: each round runs one tick and then looks at the
                // status. A download missing from the list counts as not settled.
                background_tick(core->tick_context());
                return item(id) && item(id)->status == status;
            },
            30s);
    }

    testing::CoreFixture f;
    std::unique_ptr<kzo::testing::HttpTestServer> server;
    std::string body;
    std::unique_ptr<AppCore> core;
};

// The first address stalls half-way and the download is stopped there; the site then gives the file
// under a new address, which the browser hands over.
TEST_F(NewAddressOnLoopback, TheWaitingDownloadGoesOnFromItsPartFile) {
    kzo::testing::TestReply stalls;
    stalls.body = body;
    stalls.ranges = true;
    // The reply stops after 150'000 of 400'000 bytes, so a part file is left and 250'000 bytes
    // remain for the new address.
    stalls.stall_after = 150'000;
    server->route("/old/data.bin", stalls);
    kzo::testing::TestReply whole;
    whole.body = body;
    whole.ranges = true;
    server->route("/new/data.bin", whole);

    ipc::IpcRequest first = browser_link(server->url("/old/data.bin"));
    // Taken without being started, because the connection count has to be set before the run
    // begins.
    first.later = true;
    ASSERT_TRUE(take_incoming_links(core->intake_context().links(), first));
    ASSERT_EQ(core->items().size(), 1u);
    const std::uint64_t id = core->items().front().id;
    // One connection: more would fetch the rest beside the stalled one and finish before the stop.
    core->edit(id, [&](model::Item& held) { held.own.connections = 1; });
    start_download(core->command_context().starter(), id, false);
    // The stop must wait until these bytes are counted; an earlier one could leave nothing to go
    // on from.
    ASSERT_TRUE(testing::eventually([&] {
        background_tick(core->tick_context());
        return item(id)->downloaded >= 150'000;
    }));
    stop_download(core->command_context().store, id);
    ASSERT_TRUE(settles(id, model::DownloadStatus::Stopped));
    const fs::path dest = item(id)->dest;
    // The side file has to be on disk by now, as it records what the next run continues from.
    ASSERT_TRUE(engine::read_resume_state(engine::resume_file_path(dest)));
    // What the Refresh address command leaves: the download waits for the browser.
    core->edit(id, [&](model::Item& held) { held.waits_for_address = true; });

    // The query is no part of the file name, so this still reads as data.bin and matches, while
    // the download must take over the full address, token included.
    const std::string fresh = server->url("/new/data.bin?token=2");
    // Another file of the site is a new download, not the waiting one's address.
    ipc::IpcRequest other = browser_link(server->url("/new/other.bin"));
    other.later = true;
    take_incoming_links(core->intake_context().links(), other);
    ASSERT_EQ(core->items().size(), 2u);
    EXPECT_EQ(item(id)->url, server->url("/old/data.bin"));

    ipc::IpcRequest again = browser_link(fresh);
    // The true length, because a size that contradicts the download's known one would refuse the
    // match.
    again.size = body.size();
    again.referer = server->url("/page");
    // No value means that no download was added, unlike the first link, for which the same call
    // gave one.
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), again), std::nullopt);
    EXPECT_EQ(core->items().size(), 2u) << "no new download";
    EXPECT_EQ(item(id)->url, fresh);
    EXPECT_EQ(item(id)->referer, server->url("/page"));
    EXPECT_TRUE(item(id)->direct);
    EXPECT_FALSE(item(id)->waits_for_address);
    bool logged = false;
    for (const auto& [when, text] : item(id)->log)
        logged = logged || text == "New address from the browser (127.0.0.1): going on from it";
    EXPECT_TRUE(logged);

    // Nothing here calls start_download again: taking the link set the download going, and the
    // ticks inside settles carry it to the end.
    ASSERT_TRUE(settles(id, model::DownloadStatus::Complete)) << item(id)->error.value_or("");
    EXPECT_EQ(platform::read_file(dest).value_or(""), body);
    // It went on: the new address was asked only for the bytes after the part file's.
    const auto ranges = server->request_ranges("/new/data.bin");
    // Two checks before the value is read: the list must have an entry, and that entry is an
    // optional, empty for a request without a range.
    ASSERT_FALSE(ranges.empty());
    ASSERT_TRUE(ranges.front());
    EXPECT_NE(*ranges.front(), "bytes=0-") << "started over";
    // The new request's page goes with the download from now on.
    bool referred = false;
    // The heads cover the old address too, so they are filtered by path; one request for the new
    // address with the right Referer is enough.
    for (const std::string& head : server->request_heads())
        if (head.find("/new/data.bin") != std::string::npos)
            referred = referred || kzo::testing::head_header(head, "Referer") == server->url("/page");
    EXPECT_TRUE(referred);
}

}  // namespace
}  // namespace kzo::app
