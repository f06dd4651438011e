/*
 * Feeds hand-built requests to take_incoming_links and checks what each leaves behind: the answer,
 * the download list, the queues and settings, and the windows asked of a fake face. An answer is
 * either JSON text, with an id, a pending flag or an error code, or std::nullopt when there is
 * nothing to report. A test gets its own core, which starts headless; tests about windows switch
 * that off first. Several tests send many requests through one core, so list sizes grow with the
 * loop index or recorded state is cleared between cases.
 */
#include "app/core/intake/handoffs/incoming_links.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/handoffs/window_links.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/net/addresses/parse_count.hpp"
#include "engine/resolve/listing.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

// Holds one core over an empty store and fake ports, so a test sees just the items its own
// requests add.
class IncomingLinks : public ::testing::Test {
  protected:
    // Headless is set after the build, on the finished core; a test that needs windows overrides
    // it in its first lines.
    void SetUp() override {
        BuildOptions options = fixture.options();
        options.services = std::make_shared<testing::FakePorts>();
        core = fixture.build(testing::empty_store(), std::move(options));
        core->headless = true;
    }
    // The core is handed over here, while fixture is still alive, because gtest calls TearDown
    // before it destroys the members.
    void TearDown() override { drop_app_core(std::move(core)); }

    // Builds the plain add: an address to be queued rather than started. It leaves client unset,
    // so tests about the sender must set it themselves.
    static ipc::IpcRequest link(std::string url) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.later = true;
        return r;
    }

    // Declared before core so that it is destroyed after it, since members go in reverse order.
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

TEST_F(IncomingLinks, ExitQuitsAndAddsNothing) {
    ipc::IpcRequest r = link("http://127.0.0.1:9/a.bin");
    // Exit wins over the address in the same request: the flag is raised and the list stays empty.
    r.exit = true;
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), std::nullopt);
    EXPECT_TRUE(core->commands.exit_requested);
    EXPECT_TRUE(core->items().empty());
}

TEST_F(IncomingLinks, HeadlessAddsTheAddressWhateverElseTheRequestSays) {
    ipc::IpcRequest r = link("http://127.0.0.1:9/a.bin");
    // show and links would ask for windows if there were one. Headless they are passed over, and
    // b.bin must not turn up next to a.bin.
    r.show = "options";
    r.links = {"http://127.0.0.1:9/b.bin"};
    r.referer = "http://127.0.0.1:9/page";
    auto answer = take_incoming_links(core->intake_context().links(), r);
    ASSERT_EQ(core->items().size(), 1u);
    // The id is read back from the list, not assumed: an item with id 5 must give
    // {"id":5,"pending":false}.
    EXPECT_EQ(answer, R"({"id":)" + std::to_string(core->items().front().id) + R"(,"pending":false})");
    EXPECT_EQ(core->items().front().url, "http://127.0.0.1:9/a.bin");
    EXPECT_EQ(core->items().front().log.back().second, "Added from the browser");

    // Without an address there is nothing to add headless, so there is no answer and the count
    // stays at the one item from above.
    ipc::IpcRequest window_only;
    window_only.show = "options";
    window_only.links = {"http://127.0.0.1:9/c.bin"};
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), window_only), std::nullopt);
    EXPECT_EQ(core->items().size(), 1u);
}

// A video captured in Drive's viewer is added as the Drive file, not as the stream the browser saw.
TEST_F(IncomingLinks, AVideoOfDrivesViewerIsAddedAsTheDriveFile) {
    // The id is taken from the driveid parameter of video_page, not from url, which has none.
    // authuser is carried over into the Drive address as well.
    const std::string id = "1AbCdEfGhIjKlMnOpQrStUvWxYz012345";
    ipc::IpcRequest r = link("https://rr2.googlevideo.com/videoplayback?expire=1");
    r.video_page = "https://rr2.googlevideo.com/videoplayback?driveid=" + id + "&authuser=0";
    // With a window as without one: the Drive file is added and no video window is asked for.
    for (const bool headless : {true, false}) {
        core->headless = headless;
        fixture.face->windows.clear();
        take_incoming_links(core->intake_context().links(), r);
        ASSERT_EQ(core->items().size(), 1u) << "headless " << headless;
        EXPECT_EQ(core->items().front().url, "https://drive.google.com/file/d/" + id + "/view?authuser=0");
        EXPECT_TRUE(fixture.face->windows.empty()) << "headless " << headless;
        // Loads an empty list but keeps the queues and the next id, so the size of one checked on
        // the second turn counts that turn's item alone.
        core->load({}, core->queues(), core->next_id());
    }
}

TEST_F(IncomingLinks, StartQueueStartsTheMainQueueAndTheAddressIsStillTaken) {
    // Built without link(), so the first request carries no address at all, only the order to
    // start the queue.
    ipc::IpcRequest r;
    r.start_queue = true;
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), std::nullopt);
    EXPECT_TRUE(queue_is_running(core->command_context().store, 0));
    // Stopped again so that the second check proves the second request started the queue, not that
    // it was still running from the first.
    stop_queue_downloads(core->command_context().store, 0);
    // A refused address does not cancel the rest of the request: the queue runs and the sender
    // still gets the error.
    r.url = "mailto:someone@example.test";
    auto refused = take_incoming_links(core->intake_context().links(), r);
    EXPECT_TRUE(queue_is_running(core->command_context().store, 0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, R"({"error":"not an address KZO downloads","code":"unsupported"})");
}

// With a window, a request that names a window or belongs to one asks the face for it and adds nothing.
TEST_F(IncomingLinks, WithAWindowTheWindowStepsAskForTheirWindows) {
    // From here a request may end in a window. In that case the answer is std::nullopt, as the
    // loop below expects of each row.
    core->headless = false;
    using R = ipc::IpcRequest;
    // Fills a default request through a callable, so a table row names only the fields it is
    // about.
    auto with = [](auto change) {
        R r;
        change(r);
        return r;
    };
    // Each row pairs a request with the texts of the windows it must ask for, in order: show
    // "options" brings the main window first and the options after it. A wholly empty request
    // still brings the main window forward, while startup asks for none.
    const std::vector<std::pair<R, std::vector<std::string>>> cases = {
        {with([](R& r) { r.startup = true; }), {}},
        {with([](R& r) {
             // hidden silences even a request with an address: no window is asked for, and the
             // empty list checked at the end shows that a.bin was not added either.
             r.hidden = true;
             r.url = "http://127.0.0.1:9/a.bin";
         }),
         {}},
        {with([](R& r) { r.show = "options"; }), {"main", "show:options"}},
        {R{}, {"main"}},
        {with([](R& r) { r.url = "mailto:someone@example.test"; }), {"main"}},
        {with([](R& r) { r.url = "magnet:?xt=urn:btih:0123"; }), {"add-torrent"}},
        {with([](R& r) { r.links = {"http://127.0.0.1:9/b.bin"}; }), {"grabber"}},
        {with([](R& r) { r.video_page = "http://127.0.0.1:9/watch"; }), {"video"}},
        {with([](R& r) { r.show_download = "7"; }), {"main"}},
    };
    for (const auto& [request, windows] : cases) {
        // The fake face gathers requests across calls, so it is emptied before each row; otherwise
        // the windows of earlier rows would count towards this one.
        fixture.face->windows.clear();
        EXPECT_EQ(take_incoming_links(core->intake_context().links(), request), std::nullopt);
        std::vector<std::string> asked;
        for (const WindowRequest& w : fixture.face->windows) asked.push_back(window_request_text(w));
        EXPECT_EQ(asked, windows);
    }
    EXPECT_TRUE(core->items().empty());
}

// With debrid torrents on and no account that takes torrents, a magnet from outside still opens Add torrent:
// the torrent side, which takes any request, is not asked to add it at once.
TEST_F(IncomingLinks, WithDebridTorrentsOnAndNoAccountAMagnetStillOpensAddTorrent) {
    core->headless = false;
    // The settings are copied, changed and put back as a new object, so whoever still holds the
    // old pointer keeps the values it had.
    auto settings = std::make_shared<model::Settings>(*core->settings);
    settings->debrid_on = true;
    settings->debrid_torrents = true;
    core->settings = settings;
    std::vector<TorrentRequest> asked;
    // Refuses only requests marked debrid_only. A second request without that mark would be
    // accepted and recorded, and the count of one below would catch it.
    testing::fake_torrents(core->ports).on.add_torrent_request = [&](TorrentRequest r) {
        asked.push_back(r);
        return !r.debrid_only;  // no debrid account takes torrents here
    };
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), link("magnet:?xt=urn:btih:0123")),
              std::nullopt);
    std::vector<std::string> windows;
    for (const WindowRequest& w : fixture.face->windows) windows.push_back(window_request_text(w));
    EXPECT_EQ(windows, std::vector<std::string>{"add-torrent"});
    // Exactly one question was put to the torrent side, limited to debrid accounts. Its refusal
    // leads to the window, not to a plain torrent add.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].debrid_only);
    EXPECT_TRUE(core->items().empty());
}

// The console hears what became of its add: a silent torrent is handed to the torrent service (no window
// waits for someone), and a text that is no address is refused; without --silent a torrent still opens its
// window.
TEST_F(IncomingLinks, WithAWindowTheConsolesAddIsCarriedOutOrRefused) {
    core->headless = false;
    std::vector<std::string> asked;
    // Stands in for a torrent service that takes whatever it is given. A request without a magnet
    // is recorded as an empty string, so it still counts.
    testing::fake_torrents(core->ports).on.add_torrent_request = [&](TorrentRequest r) {
        asked.push_back(r.magnet.value_or(""));
        TorrentTaken taken(true);
        // The id in the reply is what makes the answer {"id":7,"pending":false}. A reply that is
        // only true, as in ATorrentHandedToADebridAccountShowsTheMainWindow, gives
        // {"pending":true}.
        taken.id = 7;
        return taken;
    };
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    // An answer of std::nullopt here goes with a window that opens; a row with an answer expects
    // no window.
    struct Case {
        const char* what;
        std::string url;
        bool silent;
        std::optional<std::string> answer;
        std::size_t torrents_asked;
        std::vector<std::string> windows;
    };
    // silent matters only for the magnet: it decides between the service and the window. The text
    // that is no address gets the same error with it and without it.
    const std::vector<Case> cases = {
        {"silent magnet", magnet, true, R"({"id":7,"pending":false})", 1, {}},
        {"magnet with its window", magnet, false, std::nullopt, 0, {"add-torrent"}},
        {"no address, silent",
         "notaurl",
         true,
         R"({"error":"not an address KZO downloads","code":"unsupported"})",
         0,
         {}},
        {"no address",
         "notaurl",
         false,
         R"({"error":"not an address KZO downloads","code":"unsupported"})",
         0,
         {}},
    };
    for (const Case& c : cases) {
        asked.clear();
        fixture.face->windows.clear();
        ipc::IpcRequest r = link(c.url);
        r.silent = c.silent;
        // Naming the console as sender is what this test is about: the refusal comes back as an
        // error. The mailto request without a client in
        // WithAWindowTheWindowStepsAskForTheirWindows gets only the main window.
        r.client = std::string(ipc::kConsoleClient);
        EXPECT_EQ(take_incoming_links(core->intake_context().links(), r), c.answer) << c.what;
        EXPECT_EQ(asked.size(), c.torrents_asked) << c.what;
        std::vector<std::string> windows;
        for (const WindowRequest& w : fixture.face->windows) windows.push_back(window_request_text(w));
        EXPECT_EQ(windows, c.windows) << c.what;
        // The list stays empty even for the silent magnet, because the fake service takes it
        // without listing a download.
        EXPECT_TRUE(core->items().empty()) << c.what;
    }
}

// With an account that takes torrents, a magnet or a .torrent from outside goes to the service at once and
// the main window comes forward with the new download, no Add torrent window.
TEST_F(IncomingLinks, ATorrentHandedToADebridAccountShowsTheMainWindow) {
    core->headless = false;
    auto settings = std::make_shared<model::Settings>(*core->settings);
    settings->debrid_on = true;
    settings->debrid_torrents = true;
    core->settings = settings;
    std::vector<TorrentRequest> asked;
    // Returns a bare true, with no id, so the caller can only report the torrent as pending.
    testing::fake_torrents(core->ports).on.add_torrent_request = [&](TorrentRequest r) {
        asked.push_back(r);
        return true;  // an account takes it
    };
    // Both forms take the same path: a magnet link and a plain path to a .torrent file. The trace
    // names the one that failed.
    for (const std::string source : {"magnet:?xt=urn:btih:0123", "/tmp/show.torrent"}) {
        SCOPED_TRACE(source);
        fixture.face->windows.clear();
        asked.clear();
        EXPECT_EQ(take_incoming_links(core->intake_context().links(), link(source)), R"({"pending":true})");
        ASSERT_EQ(asked.size(), 1u);
        // The debrid account is asked first, and as it accepts, the service is not asked again and
        // the Add torrent window is not opened.
        EXPECT_TRUE(asked[0].debrid_only);
        std::vector<std::string> windows;
        for (const WindowRequest& w : fixture.face->windows) windows.push_back(window_request_text(w));
        EXPECT_EQ(windows, std::vector<std::string>{"main"});
    }
}

TEST_F(IncomingLinks, APageSentInPartsReachesTheGrabberWholeAndInOrder) {
    core->headless = false;
    // Makes one of two parts that share the key "page-1". Referer, cookies and page images are
    // repeated in both parts; only the index and the links differ.
    auto part = [](std::uint32_t index, std::vector<std::string> links) {
        ipc::IpcRequest r;
        r.links_part = ipc::LinksPart{"page-1", index, 2};
        r.links = std::move(links);
        r.referer = "https://site.example/page";
        r.cookies = "s=1";
        r.page_images = {"https://site.example/b.jpg"};
        return r;
    };
    // The second part, index 1, is sent first on purpose. It must be kept without a grabber or a
    // window until the other one arrives.
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), part(1, {"https://site.example/b.jpg"})),
              std::nullopt);
    EXPECT_FALSE(core->grabber);
    EXPECT_TRUE(fixture.face->windows.empty());
    EXPECT_EQ(take_incoming_links(core->intake_context().links(),
                                  part(0, {"https://site.example/a.zip", "http://site.example/c.zip"})),
              std::nullopt);
    ASSERT_TRUE(core->grabber);
    // Order follows the part index, not the arrival: a.zip and c.zip from part 0, then b.jpg from
    // part 1. The check is an ASSERT because the lines below index into the list.
    ASSERT_EQ(core->grabber->links.size(), 3u);
    EXPECT_EQ(core->grabber->links[0].address.serialize(), "https://site.example/a.zip");
    EXPECT_EQ(core->grabber->links[1].address.serialize(), "http://site.example/c.zip");
    EXPECT_EQ(core->grabber->links[2].address.serialize(), "https://site.example/b.jpg");
    EXPECT_EQ(core->grabber->links[0].offer.cookie, "s=1");
    EXPECT_EQ(core->grabber->links[1].offer.cookie, std::nullopt);  // an https page's cookies stay off http
    // b.jpg is marked because its address is also in page_images.
    EXPECT_TRUE(core->grabber->links[2].offer.page_image);
    EXPECT_EQ(grabber_source_text(*core->grabber), "Links from the browser");
    EXPECT_TRUE(core->items().empty());
}

TEST_F(IncomingLinks, WithAWindowAWebAddressIsAddedStartedOrQueued) {
    core->headless = false;
    // later queues it; the main queue is not started by it.
    auto queued = take_incoming_links(core->intake_context().links(), link("http://127.0.0.1:9/a.bin"));
    ASSERT_TRUE(queued);
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items().front().url, "http://127.0.0.1:9/a.bin");
    // With no client and no referer in the request, the item's log names the command line as the
    // source.
    EXPECT_EQ(core->items().front().log.back().second, "Added from the command line");
    // No job was created, so the item is only waiting in its queue.
    EXPECT_TRUE(core->jobs.tasks.empty());
    EXPECT_TRUE(fixture.face->windows.empty());
    // start_queue without an address starts the queue and does not bring the window forward.
    ipc::IpcRequest start;
    // An otherwise empty request would bring the main window forward; start_queue turns it into a
    // silent order.
    start.start_queue = true;
    EXPECT_EQ(take_incoming_links(core->intake_context().links(), start), std::nullopt);
    EXPECT_TRUE(queue_is_running(core->command_context().store, 0));
    EXPECT_TRUE(fixture.face->windows.empty());
}

// The window loses no link to a queue or category it does not know.
TEST_F(IncomingLinks, WithAWindowAnUnknownQueueOrCategoryFallsBack) {
    core->headless = false;
    // The last case below uses queues()[1], so a store with a single queue must stop the test
    // here.
    ASSERT_GE(core->queues().size(), 2u);
    // Gives .mp3 names the Music category, so a fallback to the category of the file name can be
    // told apart from having no category at all.
    testing::fake_system(core->ports).on.category_for_file_name =
        [](std::string_view name) -> std::optional<model::CategoryKind> {
        if (name.ends_with(".mp3")) return model::CategoryKind{model::Category::Music, 0};
        return std::nullopt;
    };
    // in_queue is an index into core->queues(), where 0 is the main queue that unknown names fall
    // back to.
    struct Case {
        std::optional<std::string> queue, category;
        std::size_t in_queue;
        model::Category kind;
    };
    // The first two rows each name one thing the core does not know. The third names a real queue
    // and category and shows that they are honoured: Documents wins over the Music that song2.mp3
    // would get by its name.
    const std::vector<Case> cases = {
        {"No such queue", std::nullopt, 0, model::Category::Music},
        {std::nullopt, "No such category", 0, model::Category::Music},
        {core->queues()[1].name, "Documents", 1, model::Category::Documents},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ipc::IpcRequest r = link("http://127.0.0.1:9/song" + std::to_string(i) + ".mp3");
        r.queue = cases[i].queue;
        r.category = cases[i].category;
        auto answer = take_incoming_links(core->intake_context().links(), r);
        ASSERT_EQ(core->items().size(), i + 1) << i << ": " << answer.value_or("");
        const model::Item& item = core->items().back();
        EXPECT_EQ(answer, R"({"id":)" + std::to_string(item.id) + R"(,"pending":false})");
        EXPECT_EQ(item.category.kind, cases[i].kind) << i;
        // A queue holds the ids of its items, so membership is looked up by id.
        const auto& waiting = core->queues()[cases[i].in_queue].items;
        EXPECT_NE(std::find(waiting.begin(), waiting.end(), item.id), waiting.end()) << i;
    }
}

// A name from outside is a proposal: what the naming rules make of it is kept; only a folder path is not.
TEST_F(IncomingLinks, AProposedNameIsMadeSafeAndTheDownloadKept) {
    // Pairs of proposed and kept name. Forbidden and control characters become an underscore,
    // while the direction mark U+202E is dropped. The long name is cut in its stem, 184 letters
    // plus ".bin", so the extension survives. "." and ".." leave no usable name and fall back to
    // the one in the address, so these two rows depend on their positions 11 and 12; a row
    // inserted above them shifts the expected names.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report: 2024.pdf", "report_ 2024.pdf"},
        {"what?.pdf", "what_.pdf"},
        {"a*b.txt", "a_b.txt"},
        {"CON", "_CON"},
        {"trailing dot.", "trailing dot"},
        {"trailing space ", "trailing space"},
        {" leading space.txt", "leading space.txt"},
        {"tab\there.txt", "tab_here.txt"},
        {"bell\x07.txt", "bell_.txt"},
        {"\u202Eexe.pdf", "exe.pdf"},
        {std::string(250, 'x') + ".bin", std::string(184, 'x') + ".bin"},
        {".", "file11.bin"},
        {"..", "file12.bin"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ipc::IpcRequest r = link("http://127.0.0.1:9/file" + std::to_string(i) + ".bin");
        r.name = cases[i].first;
        auto answer = take_incoming_links(core->intake_context().links(), r);
        ASSERT_EQ(core->items().size(), i + 1) << cases[i].first << ": " << answer.value_or("");
        EXPECT_EQ(core->items().back().file_name, cases[i].second);
        // The name is kept twice, in file_name and as the last part of dest, and the two must
        // agree.
        EXPECT_EQ(core->items().back().dest.filename(), cases[i].second);
    }
    // A name with folders is refused rather than repaired, and the list keeps its size.
    ipc::IpcRequest path = link("http://127.0.0.1:9/path.bin");
    path.name = "../../.bashrc";
    EXPECT_EQ(
        take_incoming_links(core->intake_context().links(), path),
        R"j({"error":"the file name must be a plain file name, without folders","code":"bad-request"})j");
    EXPECT_EQ(core->items().size(), cases.size());
}

// With the rule that replaces a duplicate, a link refused for what it carries leaves the download it names.
TEST_F(IncomingLinks, WithAWindowARefusedDuplicateReplacesNothing) {
    core->headless = false;
    // This value selects the replacing rule; the last step of the test proves that it is in force.
    change_settings(*core, [](model::Settings& s) { s.duplicate_action = 2; });
    const std::string url = "http://127.0.0.1:9/kept.bin";
    ASSERT_TRUE(take_incoming_links(core->intake_context().links(), link(url)));
    ASSERT_EQ(core->items().size(), 1u);
    // The id tells the old download from a replacement, since both have the same address.
    const std::uint64_t kept = core->items().front().id;
    struct Case {
        const char* what;
        std::function<void(ipc::IpcRequest&)> change;
    };
    // Each row spoils a different field of an otherwise valid duplicate. All of them must be
    // checked before the old download is removed, or a refused link would cost the user the one it
    // names.
    const std::vector<Case> cases = {
        {"a name with folders", [](ipc::IpcRequest& r) { r.name = "../../kept.bin"; }},
        {"a relative folder", [](ipc::IpcRequest& r) { r.dir = "relative/folder"; }},
        {"an unreadable checksum", [](ipc::IpcRequest& r) { r.checksum = "xyz"; }},
    };
    for (const Case& c : cases) {
        ipc::IpcRequest r = link(url);
        c.change(r);
        auto answer = take_incoming_links(core->intake_context().links(), r);
        ASSERT_TRUE(answer) << c.what;
        // Only the code is compared, so the wording of the message is free to differ between the
        // rows.
        EXPECT_NE(answer->find("\"code\":\"bad-request\""), std::string::npos) << c.what << ": " << *answer;
        ASSERT_EQ(core->items().size(), 1u) << c.what;
        EXPECT_EQ(core->items().front().id, kept) << c.what;
    }
    // A link that passes replaces it.
    auto replaced = take_incoming_links(core->intake_context().links(), link(url));
    // Still one item but with a new id: the old one went and the new one took its place. Without
    // this step the refusals above would also pass if duplicates were never replaced.
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_NE(core->items().front().id, kept) << replaced.value_or("");
}

// The log says where an add came from by who sent it, not by what it carries.
TEST_F(IncomingLinks, TheLogNamesTheSender) {
    // sender marks the request, logged is looked for in the program log, and item_line is the last
    // line of the item's own log. An empty item_line skips that last check.
    struct Case {
        std::function<void(ipc::IpcRequest&)> sender;
        std::string logged, item_line;
    };
    // The second row carries a referer, as a browser request might, yet is logged as the command
    // line because its client says console.
    const std::vector<Case> cases = {
        {[](ipc::IpcRequest& r) { r.client = "browser"; }, "(from the browser)", "Added from the browser"},
        {[](ipc::IpcRequest& r) {
             r.client = "console";
             r.referer = "http://127.0.0.1:9/page";
         },
         "(from the command line)", "Added from the command line"},
        {[](ipc::IpcRequest& r) { r.assistant = true; }, "(from an assistant)", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ipc::IpcRequest r = link("http://127.0.0.1:9/sent" + std::to_string(i) + ".bin");
        cases[i].sender(r);
        // Must exist before the call, as it gathers what is logged during it.
        log::Capture capture;
        (void)take_incoming_links(core->intake_context().links(), r);
        ASSERT_EQ(core->items().size(), i + 1) << cases[i].logged;
        EXPECT_NE(capture.text().find(cases[i].logged), std::string::npos) << capture.text();
        if (!cases[i].item_line.empty()) {
            EXPECT_EQ(core->items().back().log.back().second, cases[i].item_line);
        }
    }
}

// A link the browser hands in is read once on its way to the list, with a window as without one and with a
// login in it: the address parser reads its text once, and one debug line says what it was read as.
TEST_F(IncomingLinks, ABrowserHandOffIsReadOnceOnItsWayToTheList) {
    // url is the text as sent, listed the address the item must end up with, and name its file
    // name.
    struct Case {
        bool headless;
        std::string url, listed, name;
    };
    // The second row has blanks around the address that must go, and %20 stays in the address but
    // becomes a space in the file name. The third has a login, which must not stay in the listed
    // address.
    const std::vector<Case> cases = {
        {true, "http://127.0.0.1:9/handed.bin", "http://127.0.0.1:9/handed.bin", "handed.bin"},
        {false, " http://127.0.0.1:9/b%20c.bin ", "http://127.0.0.1:9/b%20c.bin", "b c.bin"},
        {false, "http://user:pw@127.0.0.1:9/d.bin", "http://127.0.0.1:9/d.bin", "d.bin"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        core->headless = c.headless;
        ipc::IpcRequest r = link(c.url);
        r.client = std::string(ipc::kBrowserClient);
        r.browser_handoff = true;
        r.referer = "http://127.0.0.1:9/page";
        // With a window, the listing check reads the site addresses it compares a link with: those are no
        // reading of the link.
        std::uint64_t site_reads = 0;
        // Measures the cost of the listing check on its own. The address is parsed before the
        // counter is noted, so only the reads inside listing_source_of are counted. That the check
        // finds no listing also matters, as the link has to be taken as a plain file.
        if (!c.headless) {
            const std::optional<net::Url> listed = net::Url::parse(c.listed);
            ASSERT_TRUE(listed);
            const std::uint64_t from = net::addresses_parsed_on_this_thread();
            ASSERT_FALSE(engine::listing_source_of(*listed));
            site_reads = net::addresses_parsed_on_this_thread() - from;
        }
        log::Capture capture;
        // The counter belongs to this thread and only grows, so a difference is taken around the
        // call. If the listing check cost 3 reads, the call must add 4: those 3 and one for the
        // link itself.
        const std::uint64_t before = net::addresses_parsed_on_this_thread();
        (void)take_incoming_links(core->intake_context().links(), r);
        EXPECT_EQ(net::addresses_parsed_on_this_thread() - before - site_reads, 1u) << c.url;
        ASSERT_EQ(core->items().size(), i + 1) << c.url;
        EXPECT_EQ(core->items().back().url, c.listed);
        EXPECT_EQ(core->items().back().file_name, c.name);
        const auto records = capture.records();
        // Counts whole records instead of searching the text, so that a second reading of the link
        // would show up as 2.
        EXPECT_EQ(std::ranges::count_if(records,
                                        [](const log::Capture::Record& record) {
                                            return record.message.starts_with("link ") &&
                                                   record.message.find(": read as ") != std::string::npos;
                                        }),
                  1)
            << capture.text();
        EXPECT_NE(capture.text().find(": read as file from the browser"), std::string::npos)
            << capture.text();
        EXPECT_EQ(capture.text().find("pw@"), std::string::npos) << "no login in the log";
    }
}

// The browser's site requests edit their lists as the extension asks, with a window as without one:
// "include" takes out the entry typed (any capitals), "show" every plain entry that covers the host.
TEST_F(IncomingLinks, TheBrowsersSiteRequestsEditTheirLists) {
    using Field = std::optional<std::string> ipc::IpcRequest::*;
    // key points to the request field that carries the site. excluded and panel are the full texts
    // both lists must have afterwards, so a change to the wrong list is noticed too.
    struct Case {
        Field key;
        std::string value, excluded, panel;
    };
    // Mixes double spaces and a tab as separators, which shows whether a list was rewritten or
    // left alone.
    const std::string start = "a.d.test  *.d.test\thttps://a.d.test/x  keep.test";
    const std::vector<Case> cases = {
        {&ipc::IpcRequest::include_site, "*.d.test", "a.d.test https://a.d.test/x keep.test", start},
        {&ipc::IpcRequest::include_site, " A.D.TEST ", "*.d.test https://a.d.test/x keep.test", start},
        {&ipc::IpcRequest::include_site, "other.test", "a.d.test *.d.test https://a.d.test/x keep.test",
         start},
        {&ipc::IpcRequest::exclude_site, "New.Test", start + " new.test", start},
        {&ipc::IpcRequest::panel_show_site, "A.D.TEST", start, "*.d.test keep.test"},
        {&ipc::IpcRequest::panel_hide_site, "b.d.test", start, start},
    };
    for (const bool headless : {true, false}) {
        core->headless = headless;
        for (const Case& c : cases) {
            // Both lists go back to the same start text before each case, so the cases do not
            // build on one another.
            change_settings(*core,
                            [&](model::Settings& s) { s.excluded_sites = s.video_panel_sites = start; });
            ipc::IpcRequest r;
            // Writes to the field the case names: the dot in c.key binds tighter than .* and so
            // the key is read first.
            r.*c.key = c.value;
            (void)take_incoming_links(core->intake_context().links(), r);
            EXPECT_EQ(core->settings->excluded_sites, c.excluded) << c.value << " headless " << headless;
            EXPECT_EQ(core->settings->video_panel_sites, c.panel) << c.value << " headless " << headless;
        }
    }
}

TEST(WindowLinks, ClipboardFailureDebugForm) {
    // The text is left out for Unsupported, even when there is one.
    EXPECT_EQ(clipboard_error_debug({ClipboardError::Kind::Unsupported, "ignored"}), "Unsupported");
    // For Failed the text is quoted and escaped: a quote mark gains a backslash and the line break
    // becomes a backslash and an n, so the result stays on one line.
    EXPECT_EQ(clipboard_error_debug({ClipboardError::Kind::Failed, "no \"owner\"\n"}),
              "Failed(\"no \\\"owner\\\"\\n\")");
}

}  // namespace
}  // namespace kzo::app
