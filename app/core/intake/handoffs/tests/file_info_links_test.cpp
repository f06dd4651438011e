// Links on their way through Download File Info, over a real core: with `show_start_dialog` on a handed-in
// link opens a window and adds nothing yet (silent and later links are still added at once); at most six
// windows open, the rest wait in order and open as windows close, taking the freed numbers; an address
// already open comes forward and one already waiting waits once; a name from outside is made safe and a name
// of nothing is no name; a window's answer adds its download, two windows of one name giving two files;
// and a download started at once while its window is open is kept, moved or taken off by the answer.

#include "app/core/intake/handoffs/file_info_links.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

class FileInfoLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildOptions options = fixture.options();
        core = fixture.build(testing::empty_store(), std::move(options));
        core->headless = false;
        fs::create_directories(fixture.dir.path() / "Downloads");
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    static ipc::IpcRequest link(std::string url) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.browser_handoff = true;
        r.client = std::string(ipc::kBrowserClient);
        return r;
    }
    void hand_in(ipc::IpcRequest request) {
        (void)take_incoming_links(core->intake_context().links(), std::move(request));
    }
    std::vector<std::uint32_t> numbers() const {
        std::vector<std::uint32_t> out;
        for (const WaitingLink& w : core->intake.file_info_windows) out.push_back(w.number);
        return out;
    }
    std::vector<std::string> waiting() const {
        std::vector<std::string> out;
        for (const WaitingLink& w : core->intake.waiting_handoffs) out.push_back(w.url);
        return out;
    }
    static std::string address(int n) { return "http://127.0.0.1:9/file-" + std::to_string(n) + ".bin"; }

    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

TEST_F(FileInfoLinks, AHandedInLinkOpensAWindowUnlessItIsSilentOrLater) {
    hand_in(link(address(1)));
    EXPECT_TRUE(core->items().empty()) << "nothing added before the window answers";
    ASSERT_EQ(numbers(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(core->intake.file_info_windows[0].url, address(1));
    EXPECT_EQ(core->intake.file_info_windows[0].source, "from the browser");

    ipc::IpcRequest silent = link(address(2));
    silent.silent = true;
    hand_in(silent);
    ipc::IpcRequest later = link(address(3));
    later.later = true;
    hand_in(later);
    EXPECT_EQ(core->items().size(), 2u) << "silent and later links are added at once";
    EXPECT_EQ(numbers(), std::vector<std::uint32_t>{1});

    change_settings(*core, [](model::Settings& s) { s.show_start_dialog = false; });
    hand_in(link(address(4)));
    EXPECT_EQ(core->items().size(), 3u);
    EXPECT_EQ(numbers(), std::vector<std::uint32_t>{1});
}

TEST_F(FileInfoLinks, SixWindowsOpenTheRestWaitAndTakeTheFreedNumbers) {
    for (int n = 1; n <= 8; ++n) hand_in(link(address(n)));
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(waiting(), (std::vector<std::string>{address(7), address(8)}));
    close_file_info(core->intake, core->command_context().store, core->face, 3, false);
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 4, 5, 6, 3}));
    EXPECT_EQ(core->intake.file_info_windows.back().url, address(7));
    EXPECT_EQ(waiting(), std::vector<std::string>{address(8)});
    close_file_info(core->intake, core->command_context().store, core->face, 1, true);
    EXPECT_TRUE(waiting().empty()) << "cancelled with the others";
    EXPECT_EQ(numbers().size(), 5u);
    hand_in(link(address(20)));
    hand_in(link(address(21)));
    EXPECT_EQ(numbers().size(), 6u);
    EXPECT_EQ(numbers().back(), 1u) << "the freed number";
    EXPECT_EQ(waiting(), std::vector<std::string>{address(21)});
    // A new link never overtakes one that waits, even when a window closed meanwhile.
    core->intake.file_info_windows.pop_back();
    hand_in(link(address(22)));
    EXPECT_EQ(waiting(), (std::vector<std::string>{address(21), address(22)}));
    move_file_info_queue_on(core->intake, core->face);
    EXPECT_EQ(waiting(), std::vector<std::string>{address(22)});
    EXPECT_EQ(core->intake.file_info_windows.back().url, address(21));
}

TEST_F(FileInfoLinks, TheSameAddressComesForwardOrWaitsOnce) {
    for (int n = 1; n <= 6; ++n) hand_in(link(address(n)));
    hand_in(link(address(2)));
    EXPECT_EQ(numbers().size(), 6u);
    EXPECT_EQ(core->intake.file_info_windows[1].front_asks, 1u);
    hand_in(link(address(7)));
    hand_in(link(address(7)));
    EXPECT_EQ(waiting(), std::vector<std::string>{address(7)});
}

TEST_F(FileInfoLinks, ANameFromOutsideIsMadeSafeAndNothingIsNoName) {
    struct Case {
        std::string name;
        std::optional<std::string> kept;
    } cases[] = {
        {"report.pdf", std::string("report.pdf")},
        {std::string(250, 'x') + ".pdf", std::string(184, 'x') + ".pdf"},
        {"a<b>:c?.txt", std::string("a_b__c_.txt")},
        {"\u200b\u2060\u200e", std::nullopt},
        {"   ", std::nullopt},
    };
    int n = 1;
    for (const Case& c : cases) {
        ipc::IpcRequest r = link(address(n++));
        r.name = c.name;
        hand_in(r);
        ASSERT_EQ(core->intake.file_info_windows.size(), static_cast<std::size_t>(n - 1)) << c.name;
        const std::optional<std::string> got = core->intake.file_info_windows.back().file_name;
        if (!c.kept) {
            EXPECT_FALSE(got) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->find('/'), std::string::npos) << *got;
        EXPECT_EQ(*got, *c.kept) << c.name;
    }
    // A name with a folder part is refused before any window: which file it meant is not known.
    ipc::IpcRequest r = link(address(n));
    r.name = "../../etc/passwd";
    hand_in(r);
    EXPECT_EQ(core->intake.file_info_windows.size(), static_cast<std::size_t>(n - 1));
    EXPECT_TRUE(core->items().empty());
}

TEST(FileInfoAddress, ANamedLinkWorksWithTheAddressTheBrowserGotTheFileFrom) {
    const std::string link = "https://example.test/get?id=7";
    struct Case {
        const char* what;
        std::optional<std::string> name, final_url;
        std::string want;
    } cases[] = {
        {"named, final", "a.zip", "https://cdn.example.test/a.zip", "https://cdn.example.test/a.zip"},
        {"no name", std::nullopt, "https://cdn.example.test/a.zip", link},
        {"a name of nothing", "\u200b\u2060", "https://cdn.example.test/a.zip", link},
        {"no final address", "a.zip", std::nullopt, link},
        {"not an address", "a.zip", "cdn.example.test a.zip", link},
        {"a scheme the window refuses", "a.zip", "file:///etc/passwd", link},
        {"javascript", "a.zip", "javascript:alert(1)", link},
        {"ftp", "a.zip", "ftp://files.example.test/pub/a.zip", "ftp://files.example.test/pub/a.zip"},
        {"written as the parser writes it", "a.zip", "  HTTPS://CDN.example.test:443/a b.zip ",
         "https://cdn.example.test/a%20b.zip"},
        {"without user information", "a.zip", "https://me:secret@cdn.example.test/a.zip",
         "https://cdn.example.test/a.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ipc::IpcRequest r;
        r.url = link;
        r.name = c.name;
        r.final_url = c.final_url;
        EXPECT_EQ(file_info_address(link, r), c.want);
    }
}

// The window of a named link shows and probes where the file came from; the same link handed in again
// brings that window forward, and a login typed for the link's host does not go to another one.
TEST_F(FileInfoLinks, ANamedLinksWindowWorksWithItsFinalAddress) {
    ipc::IpcRequest r = link("https://me:pw@example.test/get?id=7");
    r.name = "a.zip";
    r.final_url = "https://cdn.example.test/files/a.zip";
    hand_in(r);
    ASSERT_EQ(core->intake.file_info_windows.size(), 1u);
    const WaitingLink& window = core->intake.file_info_windows.front();
    EXPECT_EQ(window.url, "https://cdn.example.test/files/a.zip");
    EXPECT_EQ(window.request.url, std::optional<std::string>(window.url));
    EXPECT_EQ(window.file_name, std::optional<std::string>("a.zip"));
    EXPECT_FALSE(window.login) << "the login was for example.test";
    hand_in(r);
    ASSERT_EQ(core->intake.file_info_windows.size(), 1u);
    EXPECT_EQ(core->intake.file_info_windows.front().front_asks, 1u);
    r.final_url = "https://example.test/files/b.zip";
    r.url = "https://me:pw@example.test/get?id=8";
    hand_in(r);
    ASSERT_EQ(core->intake.file_info_windows.size(), 2u);
    EXPECT_EQ(core->intake.file_info_windows.back().url, "https://example.test/files/b.zip");
    EXPECT_EQ(core->intake.file_info_windows.back().login, (std::optional<Login>(Login{"me", "pw"})));
}

// Both windows found "a.zip" free when they opened: the second download added takes another name.
TEST_F(FileInfoLinks, TwoWindowsOfOneNameGiveTwoFiles) {
    change_settings(*core, [](model::Settings& s) { s.queue_panel_later = false; });
    hand_in(link(address(1)));
    hand_in(link(address(2)));
    const fs::path folder = fixture.dir.path() / "Downloads";
    for (std::uint32_t number : {1u, 2u}) {
        FileInfoDecision d;
        d.number = number;
        d.address = address(static_cast<int>(number));
        d.save_as = folder / "a.zip";
        d.start_now = number == 1;
        ASSERT_TRUE(add_file_info_download(core->intake_context().links(), d));
    }
    ASSERT_EQ(core->items().size(), 2u);
    EXPECT_EQ(core->items()[0].dest, folder / "a.zip");
    EXPECT_EQ(core->items()[1].dest, folder / "a (1).zip");
    EXPECT_TRUE(numbers().empty()) << "both windows closed";
    EXPECT_TRUE(core->jobs.has_task(core->items()[0].id)) << "Start Download started it";
    EXPECT_FALSE(core->jobs.has_task(core->items()[1].id)) << "Download Later did not";
    EXPECT_TRUE(std::ranges::any_of(core->queues().front().items,
                                    [&](std::uint64_t id) { return id == core->items()[1].id; }));
    EXPECT_EQ(core->settings->folder_history, std::vector<std::string>{folder.string()});
}

// A login written in the address (as Add URL hands one over) is taken out of it: the window shows and lists
// the address without it, the same address without a login is the same window, and the download holds the
// login in the running program only; an address the user changed in the window goes without it.
TEST_F(FileInfoLinks, ALoginInTheAddressIsKeptApartFromIt) {
    const std::string plain = "https://files.example.test/a.zip";
    hand_in(link("https://me%40home:p%3Ass@files.example.test/a.zip"));
    hand_in(link("https://other:secret@files.example.test/b.zip"));
    ASSERT_EQ(core->intake.file_info_windows.size(), 2u);
    const WaitingLink& window = core->intake.file_info_windows.front();
    EXPECT_EQ(window.url, plain);
    EXPECT_EQ(window.request.url, std::optional<std::string>(plain));
    EXPECT_EQ(window.login, (std::optional<Login>(Login{"me@home", "p:ss"})));
    hand_in(link(plain));
    EXPECT_EQ(core->intake.file_info_windows.size(), 2u) << "the same address brings its window forward";
    EXPECT_EQ(core->intake.file_info_windows.front().front_asks, 1u);
    struct Case {
        std::uint32_t number;
        std::string address;
        std::optional<Login> held;
    } cases[] = {
        {1, plain, Login{"me@home", "p:ss"}},
        {2, "https://elsewhere.example.test/b.zip", std::nullopt},  // changed in the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FileInfoDecision d;
        d.number = c.number;
        d.address = c.address;
        d.save_as = fixture.dir.path() / "Downloads" / ("f" + std::to_string(c.number) + ".zip");
        d.start_now = false;
        const std::optional<std::uint64_t> id = add_file_info_download(core->intake_context().links(), d);
        ASSERT_TRUE(id);
        const auto item = std::ranges::find(core->items(), *id, &model::Item::id);
        ASSERT_NE(item, core->items().end());
        EXPECT_EQ(item->url, c.address);
        EXPECT_EQ(item->url.find('@'), std::string::npos);
        EXPECT_EQ(core->commands.starting.memory[*id].login, c.held);
    }
}

// A link that had to wait for a window keeps the login taken out of its address.
TEST_F(FileInfoLinks, AWaitingLinkKeepsItsLogin) {
    for (int n = 1; n <= 6; ++n) hand_in(link(address(n)));
    hand_in(link("https://me:pw@files.example.test/a.zip"));
    ASSERT_EQ(waiting(), std::vector<std::string>{"https://files.example.test/a.zip"});
    close_file_info(core->intake, core->command_context().store, core->face, 2, false);
    ASSERT_EQ(core->intake.file_info_windows.back().url, "https://files.example.test/a.zip");
    EXPECT_EQ(core->intake.file_info_windows.back().login, (std::optional<Login>(Login{"me", "pw"})));
}

// The download keeps following the server's name only while nobody settled it: neither the user nor the
// window's probe.
TEST_F(FileInfoLinks, OnlyAnUnsettledNameFollowsTheServer) {
    struct Case {
        const char* what;
        bool name_chosen;
        bool answered;
        bool follows;
    } cases[] = {
        {"nobody named it", false, false, true},
        {"the user named it", true, false, false},
        {"the probe named it", false, true, false},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hand_in(link(address(n)));
        FileInfoDecision d;
        d.number = core->intake.file_info_windows.back().number;
        d.address = address(n);
        d.save_as = fixture.dir.path() / "Downloads" / ("f" + std::to_string(n) + ".zip");
        d.start_now = false;
        d.name_chosen = c.name_chosen;
        d.probe = std::make_shared<FileProbeSlot>();
        if (c.answered) d.probe->outcome = engine::FirstAnswer{};
        const std::optional<std::uint64_t> id = add_file_info_download(core->intake_context().links(), d);
        ASSERT_TRUE(id);
        const auto item = std::ranges::find(core->items(), *id, &model::Item::id);
        ASSERT_NE(item, core->items().end());
        EXPECT_EQ(item->name_from_url, c.follows);
        ++n;
    }
}

TEST_F(FileInfoLinks, ATickedFolderBecomesTheCategorysOnlyWhenItHasOne) {
    const fs::path videos = fixture.dir.path() / "Videos";
    struct Case {
        const char* what;
        fs::path save_as;
        bool remember;
        bool changes;
    } cases[] = {
        {"unticked", videos / "a.mp4", false, false},
        {"ticked", videos / "b.mp4", true, true},
        // Video's folder follows General's while it has none of its own; pinning it there would stop that.
        {"ticked, in the folder it has", fixture.dir.path() / "Downloads" / "Video" / "c.mp4", true, false},
    };
    int n = 1;
    for (const Case& c : cases) {
        change_settings(*core, [](model::Settings& s) { s.category_dirs.clear(); });
        hand_in(link(address(n)));
        FileInfoDecision d;
        d.number = core->intake.file_info_windows.back().number;
        d.address = address(n++);
        d.save_as = c.save_as;
        d.category = {model::Category::Video, 0};
        d.remember_folder = c.remember;
        ASSERT_TRUE(add_file_info_download(core->intake_context().links(), d)) << c.what;
        const bool has = std::ranges::any_of(core->settings->category_dirs, [&](const model::CategoryDir& e) {
            return e.first == "Video" && e.second == c.save_as.parent_path().string();
        });
        EXPECT_EQ(has, c.changes) << c.what;
    }
}

TEST_F(FileInfoLinks, AnAnswerForAWindowThatIsGoneAddsNothing) {
    FileInfoDecision d;
    d.number = 4;
    d.address = address(1);
    d.save_as = fixture.dir.path() / "a.bin";
    EXPECT_FALSE(add_file_info_download(core->intake_context().links(), d));
    EXPECT_TRUE(core->items().empty());
}

}  // namespace
}  // namespace kzo::app

namespace kzo::app {
namespace {

// With `start_immediately` on a window's download runs while the window is open; the window's answer then
// keeps it, moves it to another Save As, or takes it off the list again.
class StartedAtOnce : public FileInfoLinks {
  protected:
    std::uint64_t start_window(int n) {
        hand_in(link(address(n)));
        FileInfoDecision d;
        d.number = core->intake.file_info_windows.back().number;
        d.address = address(n);
        d.save_as = folder() / ("file-" + std::to_string(n) + ".bin");
        const std::optional<std::uint64_t> id =
            start_file_info_at_once(core->intake, core->command_context().starter(), d);
        EXPECT_TRUE(id);
        EXPECT_EQ(core->intake.file_info_windows.back().item_id, id) << "the window keeps it";
        EXPECT_FALSE(start_file_info_at_once(core->intake, core->command_context().starter(), d)) << "once";
        return id.value_or(0);
    }
    fs::path folder() const { return fixture.dir.path() / "Downloads"; }
    // Ticks until the runs have ended and the moves are carried out.
    bool settle(const std::function<bool()>& done) {
        return kzo::testing::eventually(
            [&] {
                background_tick(core->tick_context());
                carry_out_file_info_retargets(core->intake, core->starter(), core->tell());
                return done();
            },
            std::chrono::seconds(20), std::chrono::milliseconds(10));
    }
};

TEST_F(StartedAtOnce, CancelTakesTheDownloadOffTheListAgain) {
    const std::uint64_t id = start_window(1);
    ASSERT_TRUE(core->find_item(id));
    close_file_info(core->intake, core->command_context().store, core->face, 1, false);
    EXPECT_TRUE(settle([&] { return core->find_item(id) == nullptr; }));
    EXPECT_TRUE(core->intake.file_info_retargets.empty());
}

// A download that finished while its window still asked leaves the list when the window is cancelled, as
// an unfinished one does, but its whole file stays on the disk.
TEST_F(StartedAtOnce, CancelTakesOffADownloadThatFinishedMeanwhileKeepingItsFile) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply done;
    done.body = std::string(4096, 'k');
    (*server)->route("/done.bin", done);
    hand_in(link((*server)->url("/done.bin")));
    FileInfoDecision d;
    d.number = core->intake.file_info_windows.back().number;
    d.address = (*server)->url("/done.bin");
    d.save_as = folder() / "done.bin";
    const std::optional<std::uint64_t> id =
        start_file_info_at_once(core->intake, core->command_context().starter(), d);
    ASSERT_TRUE(id);
    ASSERT_TRUE(settle([&] {
        const model::Item* item = core->find_item(*id);
        return item && item->status == model::DownloadStatus::Complete && !core->jobs.has_task(*id);
    }));
    close_file_info(core->intake, core->command_context().store, core->face, d.number, false);
    ASSERT_TRUE(settle([&] { return core->intake.file_info_retargets.empty(); }));
    for (int i = 0; i < 20; ++i) background_tick(core->tick_context());
    EXPECT_EQ(core->find_item(*id), nullptr) << "its row goes";
    // Whatever the deleter was handed has been carried out by now.
    ASSERT_TRUE(core->jobs.deleter->pending()->wait_until_zero(std::chrono::steady_clock::now() +
                                                               std::chrono::seconds(20)));
    std::error_code ec;
    EXPECT_EQ(fs::file_size(folder() / "done.bin", ec), 4096u) << "its file stays";
    EXPECT_TRUE(core->intake.file_info_windows.empty());
}

TEST_F(StartedAtOnce, AnotherAddressDropsIt) {
    const std::uint64_t id = start_window(1);
    drop_file_info_download(core->intake, core->command_context().store, 1);
    EXPECT_FALSE(core->intake.file_info_windows.front().item_id) << "the window forgets it";
    EXPECT_TRUE(settle([&] { return core->find_item(id) == nullptr; }));
    EXPECT_EQ(core->intake.file_info_windows.size(), 1u) << "the window stays";
}

TEST_F(StartedAtOnce, StartDownloadWithAnotherSaveAsMovesItKeepingItsId) {
    const std::uint64_t id = start_window(1);
    FileInfoDecision d;
    d.number = 1;
    d.address = address(1);
    d.save_as = folder() / "renamed.bin";
    d.description = "mine";
    ASSERT_EQ(add_file_info_download(core->intake_context().links(), d), id);
    EXPECT_TRUE(settle([&] {
        const model::Item* item = core->find_item(id);
        return item && item->dest == folder() / "renamed.bin";
    }));
    const model::Item* item = core->find_item(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->file_name, "renamed.bin");
    EXPECT_EQ(item->description, "mine");
    EXPECT_EQ(core->items().size(), 1u) << "moved, not added";
    EXPECT_TRUE(core->intake.file_info_windows.empty());
}

TEST_F(StartedAtOnce, DownloadLaterWithTheSameSaveAsStopsAndQueuesIt) {
    change_settings(*core, [](model::Settings& s) { s.queue_panel_later = false; });
    const std::uint64_t id = start_window(1);
    FileInfoDecision d;
    d.number = 1;
    d.address = address(1);
    d.save_as = folder() / "file-1.bin";
    d.start_now = false;
    ASSERT_EQ(add_file_info_download(core->intake_context().links(), d), id);
    EXPECT_EQ(core->items().size(), 1u);
    EXPECT_TRUE(std::ranges::count(core->queues().front().items, id)) << "filed for later";
    EXPECT_TRUE(core->intake.file_info_retargets.empty()) << "kept where it is";
}

// Its completion waited for the window's answer: Start Download with the same Save As shows the "Download
// complete" window (as the setting says) and fetches nothing again.
TEST_F(StartedAtOnce, StartDownloadForOneThatFinishedShowsItsCompleteWindow) {
    for (bool show : {true, false}) {
        SCOPED_TRACE(show ? "shown" : "not shown");
        change_settings(*core, [&](model::Settings& s) { s.show_complete = show; });
        const std::uint64_t id = start_window(show ? 1 : 2);
        ASSERT_TRUE(settle([&] { return !core->jobs.has_task(id); }));
        const model::Item* item = core->find_item(id);
        ASSERT_TRUE(item);
        core->edit(item->id, [&](model::Item& held) { held.status = model::DownloadStatus::Complete; });
        FileInfoDecision d;
        d.number = core->intake.file_info_windows.back().number;
        d.address = item->url;
        d.save_as = item->dest;
        ASSERT_EQ(add_file_info_download(core->intake_context().links(), d), id);
        const auto& windows = core->completion.windows;
        EXPECT_EQ(std::ranges::count(windows, id, &CompleteWindowState::id), show ? 1 : 0);
        EXPECT_FALSE(core->jobs.has_task(id)) << "not fetched again";
        EXPECT_EQ(core->find_item(id)->status, model::DownloadStatus::Complete);
    }
}

// Started at once without a progress window; Start Download while its run goes on shows the window once.
TEST_F(StartedAtOnce, StartDownloadForOneStillRunningShowsItsProgressWindow) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->hold("/held.bin");
    change_settings(*core, [](model::Settings& s) { s.show_progress = true; });
    hand_in(link((*server)->url("/held.bin")));
    FileInfoDecision d;
    d.number = core->intake.file_info_windows.back().number;
    d.address = (*server)->url("/held.bin");
    d.save_as = folder() / "held.bin";
    const std::optional<std::uint64_t> id =
        start_file_info_at_once(core->intake, core->command_context().starter(), d);
    ASSERT_TRUE(id);
    ASSERT_TRUE(kzo::testing::eventually([&] { return (*server)->hits("/held.bin") > 0; }));
    const auto shown = [&] {
        return std::ranges::count(core->commands.starting.progress_windows, *id, &ProgressWindowState::id);
    };
    EXPECT_EQ(shown(), 0) << "a start at once shows no progress";
    ASSERT_TRUE(core->jobs.has_task(*id));
    ASSERT_EQ(add_file_info_download(core->intake_context().links(), d), id);
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(core->jobs.has_task(*id)) << "the same run goes on";
    (*server)->release("/held.bin");
}

}  // namespace
}  // namespace kzo::app
