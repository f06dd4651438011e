/*
 * Runs the application's shutdown against a core built in a fixture directory and checks what is
 * left: the list file, the items in memory, the log, the stopped runs and the process-wide gates.
 * A test usually fills a LoadedList, builds a core from it, puts runs, results or waiting links
 * straight into the core's jobs, commands or intake, starts a log capture, calls shutdown_app and
 * compares. The core can still be read after shutdown_app, so items in memory can be held against
 * the saved file; drop_app_core takes the core by move, so checks on the core come before it.
 * Promises, fake runs and job gates stand in for slow work, which lets a test decide the order of
 * events. Because shutdown closes state shared by the whole process, a listener opens it again
 * after each test.
 */
#include "app/core/shutdown.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/live_jobs.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/download.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/nginx_server.hpp"
#include "testing/thread_names.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::app {
namespace {

using namespace core_names;

// A list that can't be read is reported with EXPECT, since ASSERT needs a function returning void,
// and an empty vector comes back. A caller that expects an empty list still fails in that case,
// through the EXPECT here.
std::vector<model::Item> read_back(const fs::path& list) {
    auto items = testing::saved_items(list);
    EXPECT_TRUE(items) << list;
    return items.value_or(std::vector<model::Item>{});
}

// Plain substring search in everything captured so far. The callers pass fragments that stop
// before a changing part such as a duration, for example "the list is saved (". The capture has to
// exist before the shutdown whose lines it should hold.
bool logged(const log::Capture& logs, std::string_view text) {
    return logs.text().find(text) != std::string::npos;
}

// A shutdown (also each dropped core's) shuts the process-wide gate for helper programs; the tests that run
// after it in the same process start helpers again.
class GatesOpenedAgain : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            std::lock_guard lock(helper_start_gate().mutex);
            helper_start_gate().closing = false;
        }
        // Opening the start gate above is not the whole reset: the helpers' side is reopened by a
        // call of its own, and both are needed before a later test can start helpers.
        tools::reopen_helpers_for_tests();
    }
};
// Registration happens while the program's static objects are set up, before the first test runs.
// The listener list owns what Append receives, so nothing here deletes the object. The constant
// exists only to run the lambda, hence the maybe_unused.
[[maybe_unused]] const bool gates_opened_again = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GatesOpenedAgain);
    return true;
}();

TEST(Shutdown, NothingRunningSavesTheListAndTellsSoOnlyWithADeadline) {
    CoreFixture f;
    auto core = f.build(empty_store());
    log::Capture logs;
    // Thirty seconds is far more than an empty core needs; what matters is that a deadline is
    // given at all, because that is what makes the saved list worth a log line.
    shutdown_app(*core, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    EXPECT_TRUE(logged(logs, "the list is saved ("));
    EXPECT_FALSE(logged(logs, "download(s) stopped"));
    EXPECT_TRUE(fs::exists(f.list_path()));
    EXPECT_TRUE(read_back(f.list_path()).empty());

    CoreFixture g;
    auto other = g.build(empty_store());
    log::Capture quiet;
    // Dropping a core that was never shut down by hand goes through the shutdown as well, here
    // without a deadline: the list file is there afterwards, but no line about it is logged.
    drop_app_core(std::move(other));
    EXPECT_FALSE(logged(quiet, "the list is saved"));
    EXPECT_TRUE(fs::exists(g.list_path()));
}

// Quitting while the resume files are still being read beside the window: the reader ends with the file
// it is reading and the rest is left unread, instead of the quit waiting for every file.
TEST(Shutdown, TheResumeReaderStopsAtTheNextFile) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    // Six stopped items give the resume reader six files to read. At 300 ms each, reading them all
    // would take about 1.8 s, which leaves plenty of time to quit in between.
    for (std::uint64_t id = 1; id <= 6; ++id) {
        model::Item item;
        item.id = id;
        item.url = "http://127.0.0.1:9/" + std::to_string(id);
        item.dest = f.dir.path() / "Downloads" / (std::to_string(id) + ".bin");
        item.file_name = std::to_string(id) + ".bin";
        item.status = model::DownloadStatus::Stopped;
        store.items.push_back(std::move(item));
    }
    // One past the highest id in use, so the next item added can't collide with the six above.
    store.next_id = 7;
    std::atomic<int> reads{0};
    BuildOptions options = f.options();
    // The core calls this from its own reading thread, so the counter is atomic. It is captured by
    // reference and declared before the core, which keeps it alive for as long as the reader may
    // run. The empty optional means no resume state was found.
    options.resume_reader = [&](const fs::path&) {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::optional<engine::ResumeState>();
    };
    auto core = f.build(std::move(store), std::move(options));
    // Quitting before the first read would pass without showing anything, so the test waits until
    // the reader is really at work.
    ASSERT_TRUE(eventually([&] { return reads.load() >= 1; }));
    drop_app_core(std::move(core));
    // Two reads are allowed, not one: the first may finish and the second begin between the wait
    // seeing a read and the quit reaching the reader.
    EXPECT_LE(reads.load(), 2) << "the reader went on after the quit";
}

// The helpers' relay serves the runs to the end: a worker still asking for it while the shutdown waits for
// the workers gets it; then it stops, no relay thread is left and a later ask is refused.
TEST(Shutdown, TheHelpersRelayOutlivesTheRunsAndEndsWithTheShutdown) {
    CoreFixture f;
    auto core = f.build(empty_store());
    // Counted before the relay is asked for the first time and used as the baseline at the end, so
    // threads of the same name that were there already don't disturb the comparison.
    const std::size_t before = kzo::testing::threads_named("kzo-relay");
    const tools::NetworkSnapshot none{net::AdapterBinding::none(), std::nullopt};
    // This ask has to succeed, otherwise the refusal expected after the shutdown would prove
    // nothing.
    ASSERT_TRUE(core->command_context().reach.relay->proxy_url(none));
    std::promise<bool> late_ask;
    auto late = late_ask.get_future();
    // The worker holds its own copies of the relay pointer and the closing token, and asks for the
    // proxy only after it has seen the cancellation. Its ask therefore falls inside the shutdown,
    // not before it. The promise and the snapshot are captured by reference and outlive the worker
    // because shutdown_app waits for it.
    ASSERT_TRUE(core->jobs.workers.start("late run", [&, relay = core->relay, closing = core->jobs.closing] {
        while (!closing.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        late_ask.set_value(relay->proxy_url(none).has_value());
    }));
    shutdown_app(*core);
    EXPECT_TRUE(late.get()) << "the relay was stopped before its last run";
    EXPECT_EQ(kzo::testing::threads_named("kzo-relay"), before);
    EXPECT_FALSE(core->relay->proxy_url(none));
}

// Unless the list keeps them, a private window's download lives in memory only: it is gone from the list
// file the program leaves, and from the queue there that held it.
TEST(Shutdown, APrivateWindowDownloadIsLeftOutOfTheSavedListUnlessTheSettingsKeepIt) {
    using Ids = std::vector<std::uint64_t>;
    for (bool keep : {false, true}) {
        CoreFixture f;
        auto core = f.build(empty_store());
        // The setting is changed before anything is added, so both downloads are listed and saved
        // under the value being tested.
        change_settings(*core, [&](model::Settings& s) { s.keep_private_list = keep; });
        NewDownload hidden;
        hidden.url = "https://example.test/p.bin";
        hidden.dest = "/dl/p.bin";
        hidden.request.is_private = true;
        const std::uint64_t a =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(hidden));
        NewDownload open;
        open.url = "https://example.test/o.bin";
        open.dest = "/dl/o.bin";
        const std::uint64_t b =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(open));
        queue_new_downloads(core->command_context().store, {a, b}, false);
        shutdown_app(*core);
        // Leaving out a private download applies to what is written, not to the list in memory:
        // after the shutdown the core still finds the item by its id.
        EXPECT_NE(core->find_item(a), nullptr) << "it stays in the list while the program runs";
        const auto text = platform::read_file(f.list_path());
        ASSERT_TRUE(text);
        // The raw file is parsed here instead of being loaded as at a start, so the checks see
        // exactly what was written.
        const auto file = model::read_list_file(*text);
        ASSERT_TRUE(file);
        Ids saved;
        for (const model::Item& item : file->items) saved.push_back(item.id);
        const Ids expected = keep ? Ids{a, b} : Ids{b};
        EXPECT_EQ(saved, expected) << "kept: " << keep;
        ASSERT_FALSE(file->queues.empty());
        // The item list is what the setting filters. The queue in the raw file is expected to name
        // both ids in either round, so with keep off it holds an id for which the file has no
        // item.
        EXPECT_EQ(file->queues.front().items, (Ids{a, b})) << "the queue as it is; kept: " << keep;
        EXPECT_EQ(file->next_id, b + 1) << "the left-out id is not given again";
        drop_app_core(std::move(core));
    }
}

// The same for a private window's link still waiting at the stop (its Download File Info window open, or
// its hand-off behind one): the item it becomes leaves no trace in the list file nor in the journal.
TEST(Shutdown, APrivateWindowLinkStillWaitingAtTheStopIsKeptOnlyWhenTheSettingsKeepIt) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "memory only");
        CoreFixture f;
        auto core = f.build(empty_store());
        change_settings(*core, [&](model::Settings& s) { s.keep_private_list = keep; });
        WaitingLink window;
        window.url = "https://example.test/private-window.iso";
        window.request.is_private = true;
        WaitingLink handoff;
        handoff.url = "https://example.test/private-handoff.iso";
        handoff.request.is_private = true;
        // Both links go straight into the intake, one as an open window and one as a hand-off
        // behind it. Neither is an item yet; the shutdown turns them into items, which is why two
        // are found in a list that started empty.
        core->intake.file_info_windows = {window};
        core->intake.waiting_handoffs = {handoff};
        shutdown_app(*core);
        ASSERT_EQ(core->items().size(), 2u) << "both stay in the list while the program runs";
        // A missing file reads as empty text. For the list that fails the round that keeps private
        // links, as it should; for the journal it counts as no trace, since the journal must not
        // name the links in either round.
        const std::string list = platform::read_file(f.list_path()).value_or("");
        const std::string journal = platform::read_file(model::journal_path(f.list_path())).value_or("");
        for (const std::string& url : {window.url, handoff.url}) {
            EXPECT_EQ(list.find(url) != std::string::npos, keep) << url;
            EXPECT_EQ(journal.find(url), std::string::npos) << url;
        }
        drop_app_core(std::move(core));
    }
}

// What comes back after a restart: a private window's link still waiting at the stop (window open, behind
// the open windows, or still in the request channel) only while the settings keep such downloads; another
// link always, with the checksum and the answer's details the browser gave.
TEST(Shutdown, WaitingLinksComeBackAfterARestartAsTheSettingsAndTheirRequestsSay) {
    // Sixty-four hex digits is the length of a SHA-256 digest, so the text after the "sha256:"
    // prefix can be read as a real checksum and compared after the restart.
    const std::string sha256(64, 'a');
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "private kept" : "private memory only");
        CoreFixture f;
        auto core = f.build(empty_store());
        change_settings(*core, [&](model::Settings& s) { s.keep_private_list = keep; });
        WaitingLink window;
        window.url = "https://example.test/private-window.iso";
        window.request.is_private = true;
        window.number = 1;
        WaitingLink behind;
        behind.url = "https://example.test/private-behind.iso";
        behind.request.is_private = true;
        WaitingLink plain;
        plain.url = "https://example.test/plain.iso";
        plain.request.checksum = "sha256:" + sha256;
        plain.request.size = 4096;
        plain.request.mime = "application/octet-stream";
        core->intake.file_info_windows = {window};
        core->intake.waiting_handoffs = {behind, plain};
        ipc::IpcItem sent;
        sent.request.url = "https://example.test/private-channel.iso";
        sent.request.is_private = true;
        // Sent and left unread by the test, so this link can only reach the list if the shutdown
        // empties the request channel.
        ASSERT_TRUE(f.sink->send(std::move(sent)));
        drop_app_core(std::move(core));

        // The second core is built from what the first one left on disk, at the same list path.
        // Whatever the checks below find has been through a save and a load, not just through
        // memory.
        auto again = f.build(model::load_list_at_start(f.list_path()));
        // Gives nullptr for a link that isn't in the list. The pointer goes into the new core's
        // item vector, so it is good only while that list is left unchanged.
        auto find = [&](std::string_view url) {
            const auto& items = again->items();
            auto it = std::ranges::find(items, url, &model::Item::url);
            return it == items.end() ? nullptr : &*it;
        };
        const std::string channel = "https://example.test/private-channel.iso";
        for (const std::string& url : {window.url, behind.url, channel}) {
            const model::Item* item = find(url);
            EXPECT_EQ(item != nullptr, keep) << url;
            if (item) {
                EXPECT_TRUE(item->private_window) << url;
            }
        }
        const model::Item* kept = find(plain.url);
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(kept->private_window);
        ASSERT_TRUE(kept->checksum);
        EXPECT_EQ(kept->checksum->algo, model::HashAlgo::Sha256);
        EXPECT_TRUE(kept->direct);
        EXPECT_EQ(kept->size, std::optional<std::uint64_t>(4096));
        EXPECT_EQ(kept->status, model::DownloadStatus::Queued);
        // A queued status alone would not put the link in line again; its id must also stand in
        // the first queue.
        EXPECT_NE(std::ranges::find(again->queues().front().items, kept->id),
                  again->queues().front().items.end());
        drop_app_core(std::move(again));
    }
}

TEST(Shutdown, TheRssSaverIsWaitedForUntilTheDeadlineAndALateOneIsLogged) {
    // One time point serves both rounds, so the test can check that the very value given to
    // shutdown_app reaches the RSS port, not a shortened or recomputed one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool in_time : {true, false}) {
        CoreFixture f;
        BuildOptions o = f.options();
        auto services = std::make_shared<testing::FakePorts>();
        std::vector<std::optional<Deadline>> waits;
        bool list_saved_before = false;
        // The fake answers at once, so neither round really waits: false simply plays the saver
        // that was late. Looking for the list file inside the call is what shows the order,
        // because at that moment the list must not have been written yet.
        services->rss().on.wait_rss_saved = [&](std::optional<Deadline> until) {
            waits.push_back(until);
            list_saved_before = fs::exists(f.list_path());
            return in_time;
        };
        o.services = services;
        auto core = f.build(empty_store(), std::move(o));
        log::Capture logs;
        shutdown_app(*core, deadline);
        // Asserted before waits[0] is read; it also shows that the feeds are waited for once, not
        // again at a later step.
        ASSERT_EQ(waits.size(), 1u) << in_time;
        EXPECT_EQ(waits[0], deadline);
        EXPECT_FALSE(list_saved_before);  // the feeds come before the list
        EXPECT_EQ(logged(logs, "rss: the feeds weren't written in time"), !in_time);
        // A late feeds file never holds the list back.
        EXPECT_TRUE(logged(logs, "the list is saved ("));
        EXPECT_TRUE(fs::exists(f.list_path()));
        drop_app_core(std::move(core));
    }
}

TEST(Shutdown, ARunningDownloadIsStoppedWithItsResumeStateAndTheListReadsBackEqual) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = testing::slow_nginx_serving("big.bin", 8, 'k');
    ASSERT_TRUE(nginx) << nginx.error();

    CoreFixture f;
    fs::create_directories(f.dir.path() / "Downloads");
    fs::path dest = f.dir.path() / "Downloads" / "big.bin";
    model::LoadedList store = empty_store();
    model::Item item;
    item.id = 1;
    item.url = nginx->url("/big.bin");
    item.file_name = "big.bin";
    item.dest = dest;
    // The run is started by hand below, so the item gets the status that a started download would
    // show. The shutdown has to replace it, otherwise the saved list would claim a download that
    // no longer runs.
    item.status = model::DownloadStatus::Downloading;
    store.items.push_back(item);
    store.next_id = 2;
    auto core = f.build(std::move(store));

    engine::DownloadOptions options;
    options.connections = 1;
    options.retry_delay = std::chrono::milliseconds(10);
    options.checkpoint_every = std::chrono::milliseconds(100);
    auto url = net::Url::parse(item.url);
    ASSERT_TRUE(url);
    engine::Target target{{}, engine::DestKind::File, dest, *url};
    RunningTask task;
    task.download = engine::spawn_download(*core->runtime, std::move(target), std::move(options));
    // The key is the item's id. That is how the shutdown finds the item in which the end of this
    // run is recorded.
    core->jobs.tasks.emplace(1, std::move(task));
    // Without bytes on disk the checks for progress and for a part file could fail by timing
    // alone, so the shutdown starts only once something has arrived.
    ASSERT_TRUE(eventually(
        [&] { return engine::download_snapshot(*core->jobs.tasks.at(1).download).bytes_done > 0; }));

    log::Capture logs;
    shutdown_app(*core);
    EXPECT_TRUE(logged(logs, "1 download(s) stopped, each saved where it was (")) << logs.text();
    EXPECT_TRUE(core->jobs.tasks.at(1).ended());

    const model::Item& after = *core->find_item(1);
    EXPECT_EQ(after.status, model::DownloadStatus::Stopped);
    EXPECT_GT(after.downloaded, 0u);
    // The file is 8 * 1024 * 1024 = 8388608 bytes long. Staying below that shows the run was cut
    // short and did not finish during the shutdown.
    EXPECT_LT(after.downloaded, 8u * 1024 * 1024);
    // A stopped download leaves its part file and its resume file and nothing under the final
    // name. The address in the resume state must be the item's own, so that the pair belongs to
    // this download.
    EXPECT_TRUE(fs::exists(engine::part_file_path(dest)));
    auto state = engine::read_resume_state(engine::resume_file_path(dest));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->url, item.url);
    EXPECT_FALSE(fs::exists(dest));

    auto stored = read_back(f.list_path());
    // Whole items are compared, so the outcome of the run must have been put into the list before
    // it was written, not after.
    EXPECT_EQ(stored, core->items());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, model::DownloadStatus::Stopped);
    drop_app_core(std::move(core));
}

// Requests still in the channel at shutdown: links of each source, and what is no link (a mail address, an
// empty request, a query whose answer channel closes with it).
void send_waiting_requests(const platform::Sender<ipc::IpcItem>& sink) {
    // The ASSERT inside leaves only this lambda when a send fails; the function goes on with the
    // next request.
    auto send = [&](ipc::IpcRequest request, bool query = false) {
        ipc::IpcItem item;
        item.request = std::move(request);
        if (query) {
            // The receiving end lives only to the end of this block, so by the time the request is
            // sent nobody is listening for its answer. The shutdown must cope with that and must
            // not make an item of the query.
            auto [reply, answers] = platform::make_channel<std::string>();
            item.reply = std::move(reply);
        }
        ASSERT_TRUE(sink.send(std::move(item)));
    };
    ipc::IpcRequest ftp;
    ftp.url = "  ftp://files.example.test/pub/tool.tar.gz ";
    send(ftp);
    ipc::IpcRequest browser;
    browser.url = "https://example.test/a.bin";
    browser.referer = "https://example.test/page";
    send(browser);
    ipc::IpcRequest remote;
    remote.url = "https://example.test/phone.bin";
    remote.from_remote = true;
    send(remote);
    ipc::IpcRequest mail;
    mail.url = "mailto:someone@example.test";
    send(mail);
    send(ipc::IpcRequest{});
    ipc::IpcRequest query;
    query.url = "https://example.test/asked.bin";
    send(query, true);
}

// The items after the first, each a queued link in `folder`, every one labelled as the browser's whatever
// brought it; their ids.
std::vector<std::uint64_t> expect_queued_links(const ListState& list, const fs::path& folder) {
    struct Expect {
        std::string url;
        std::string name;
        std::string source;
        bool name_from_url;
    };
    // The order is part of the check: first the open window, then the waiting hand-offs, then the
    // channel's requests as they were sent. In the second entry the given name "Report:
    // final?.pdf" has its colon and question mark replaced by underscores, and since the name was
    // given, name_from_url is false.
    const std::vector<Expect> expected{
        {"http://example.test/window.iso", "window.iso", "from the browser", true},
        {"http://example.test/get?id=1", "Report_ final_.pdf", "from the browser", false},
        {"http://example.test/files/movie.mkv", "movie.mkv", "from the browser", true},
        {"ftp://files.example.test/pub/tool.tar.gz", "tool.tar.gz", "from the browser", true},
        {"https://example.test/a.bin", "a.bin", "from the browser", true},
        {"https://example.test/phone.bin", "phone.bin", "from the browser", true},
    };
    std::vector<std::uint64_t> new_ids;
    // Index i + 1 steps over the item that was in the list before. The second condition keeps a
    // list that is too short from being read past its end; the caller notices the shortage because
    // fewer ids come back.
    for (std::size_t i = 0; i < expected.size() && i + 1 < list.items().size(); ++i) {
        const model::Item& item = list.items()[i + 1];
        SCOPED_TRACE(expected[i].url);
        EXPECT_EQ(item.url, expected[i].url);
        EXPECT_EQ(item.file_name, expected[i].name);
        EXPECT_EQ(item.dest, folder / expected[i].name);
        EXPECT_EQ(item.status, model::DownloadStatus::Queued);
        EXPECT_EQ(item.name_from_url, expected[i].name_from_url);
        EXPECT_TRUE(item.number_at_start);
        EXPECT_EQ(item.log.size(), 1u);
        if (!item.log.empty()) {
            EXPECT_EQ(item.log[0].second, "Added " + expected[i].source);
        }
        new_ids.push_back(item.id);
    }
    return new_ids;
}

TEST(Shutdown, WaitingLinksBecomeQueuedItemsLabelledAsTheBrowsers) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    model::Item existing;
    existing.id = 5;
    existing.url = "http://example.test/existing.zip";
    existing.dest = f.dir.path() / "existing.zip";
    store.items.push_back(existing);
    store.next_id = 6;
    auto core = f.build(std::move(store));

    WaitingLink window;
    window.url = "http://example.test/window.iso";
    WaitingLink own_item_window;
    own_item_window.url = existing.url;
    // This window belongs to item 5, which is in the list already, so the shutdown must not add a
    // second item for the same address.
    own_item_window.item_id = 5;
    core->intake.file_info_windows = {window, own_item_window};
    WaitingLink named;
    named.url = "http://example.test/get?id=1";
    named.file_name = "Report: final?.pdf";
    WaitingLink unnamed;
    unnamed.url = "http://example.test/files/movie.mkv";
    // The source given here does not survive: the item made from this link is expected to say
    // "Added from the browser" like the others.
    unnamed.source = "from the command line";
    core->intake.waiting_handoffs = {named, unnamed};

    send_waiting_requests(*f.sink);

    shutdown_app(*core);
    // One item was there and six are new: the window, two hand-offs, and the ftp, browser and
    // remote requests. The window of item 5, the mail address, the empty request and the query add
    // nothing. With next_id at 6, the new ids are 6 to 11.
    ASSERT_EQ(core->items().size(), 7u);
    std::vector<std::uint64_t> new_ids = expect_queued_links(*core, f.dir.path() / "Downloads");
    EXPECT_EQ(new_ids, (std::vector<std::uint64_t>{6, 7, 8, 9, 10, 11}));
    // The first queue holds exactly the new links in their order; item 5 was in no queue and isn't
    // put into one.
    EXPECT_EQ(core->queues().front().items, new_ids);
    EXPECT_TRUE(core->intake.file_info_windows.empty());
    EXPECT_TRUE(core->intake.waiting_handoffs.empty());
    // The request channel is closed: nothing reaches this side any more.
    ipc::IpcItem late;
    late.request.url = "https://example.test/late.bin";
    EXPECT_FALSE(f.sink->send(std::move(late)));
    EXPECT_EQ(read_back(f.list_path()), core->items());
    drop_app_core(std::move(core));
}

TEST(Shutdown, MoveAndRefetchResultsThatArriveInTimeAreApplied) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    for (std::uint64_t id : {1, 2, 3}) {
        model::Item item;
        item.id = id;
        item.url = "http://example.test/" + std::to_string(id);
        item.dest = f.dir.path() / std::to_string(id);
        item.status = model::DownloadStatus::Complete;
        store.items.push_back(item);
    }
    // Items 2 and 3 carry the two cases of a re-fetch that takes back 1000 bytes. Item 2 goes from
    // 5000 to 5000 - 1000 = 4000. Item 3 has only 600, fewer than are taken back, so it ends at 0
    // instead of wrapping around below zero.
    store.items[1].size = 5000;
    store.items[1].downloaded = 5000;
    store.items[2].downloaded = 600;
    auto core = f.build(std::move(store));

    auto [move_tx, move_rx] = platform::make_channel<MoveOutcome>();
    core->commands.move_results.push_back(PendingMove{1, std::move(move_rx)});
    // The answer lies in the channel before the shutdown begins, so this move needs no waiting,
    // only applying.
    move_tx.send(MoveOutcome{f.dir.path() / "moved" / "1", std::nullopt});
    core->edit(
        1, [&](model::Item& held) { held.move_from = f.dir.path() / "1"; });  // a part-file move under way
    // The live re-fetch answers: one there already, one from a "refetch" thread still at work.
    auto& refetches = core->jobs.refetches.emplace(platform::make_channel<RefetchAnswer>());
    refetches.first.send(RefetchAnswer{2, std::uint64_t{1000}});
    // The thread works with its own copy of the sender. The reference above points into the core's
    // jobs, and the shutdown empties that slot, so the thread must not depend on it. The 100 ms
    // delay makes this answer arrive while the shutdown is already under way.
    std::thread late([sender = refetches.first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sender.send(RefetchAnswer{3, std::uint64_t{1000}});
    });
    // A mover that is gone changes nothing and costs no wait.
    {
        // The sender is destroyed at the end of this block without having sent anything, so the
        // core is left with a closed, empty channel for item 2, whose destination must stay as it
        // was.
        auto [gone_tx, gone_rx] = platform::make_channel<MoveOutcome>();
        core->commands.move_results.push_back(PendingMove{2, std::move(gone_rx)});
    }
    shutdown_app(*core);
    late.join();
    EXPECT_EQ(core->find_item(1)->dest, f.dir.path() / "moved" / "1");
    EXPECT_FALSE(core->find_item(1)->move_from);  // settled: the next start has nothing to undo
    EXPECT_EQ(core->find_item(2)->status, model::DownloadStatus::Stopped);
    EXPECT_EQ(core->find_item(2)->downloaded, 4000u);
    EXPECT_EQ(core->find_item(2)->dest, f.dir.path() / "2");
    EXPECT_EQ(core->find_item(3)->status, model::DownloadStatus::Stopped);
    EXPECT_EQ(core->find_item(3)->downloaded, 0u);
    EXPECT_TRUE(core->commands.move_results.empty());
    EXPECT_FALSE(core->jobs.refetches);
    drop_app_core(std::move(core));
}

TEST(Shutdown, TheKeepAwakeHoldIsGivenBackAndTheHelperGateCloses) {
    CoreFixture f;
    auto core = f.build(empty_store());
    auto [sent, number] = core->keep_awake_controller->request(std::string("downloads run"));
    ASSERT_TRUE(sent);
    // The hold is taken on another thread, so the count is read under the inhibitor's mutex and
    // waited for. A shutdown that began earlier might find nothing to give back.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(f.inhibitor->mutex);
        return f.inhibitor->held == 1;
    }));
    // Takes out the answers to the request above, so that none of them is still waiting when the
    // shutdown asks for the release and looks for its own answer.
    while (core->keep_awake_controller->answers().try_recv()) {
    }
    core->keep_awake_controller->held = true;
    log::Capture logs;
    shutdown_app(*core);
    EXPECT_FALSE(logged(logs, "hasn't answered")) << logs.text();
    EXPECT_EQ(f.inhibitor->held, 0);
    EXPECT_FALSE(core->keep_awake_controller->held);
    {
        std::lock_guard lock(helper_start_gate().mutex);
        EXPECT_TRUE(helper_start_gate().closing);
    }
    // Any harmless program would do, since the refusal comes before it is started. The message
    // names the label given as the second argument, not the path of the program.
    auto refused = tools::spawn_helper(tools::helper_command("/bin/true"), "yt-dlp");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(tools::fmt_proc_error(refused.error()),
              "could not start yt-dlp: Kivo Download Manager is closing");
    (void)number;
    drop_app_core(std::move(core));
}

// The running extraction is asked to stop and given its time to end (a job that never ends is left at the
// limit); waiting extractions and tests are dropped, the running test is asked to stop.
TEST(Shutdown, TheRunningExtractionIsStoppedAndWaitedForWithinItsLimit) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool heeds_stop;
    };
    for (const Case& c : {Case{"ends soon after the stop", true}, Case{"never ends", false}}) {
        SCOPED_TRACE(c.name);
        // The gate holds the running extraction. In the first case the job ends after it has been
        // told to stop; in the second it ignores the stop, so only the shutdown's own limit can
        // end the wait.
        testing::LiveJobs jobs({"run.zip", "wait.zip", "test.zip", "tested.zip"},
                               std::make_shared<fixtures::JobGate>(300ms, c.heeds_stop));
        // One extraction and one test run at a time: 1 and 3 are started, while 2 and 4 stay
        // waiting, as the two assertions confirm before the shutdown begins.
        jobs.queue({1, 2}, {3, 4});
        ASSERT_EQ(jobs.waiting_extractions(), std::vector<std::uint64_t>{2});
        ASSERT_EQ(jobs.waiting_tests(), std::vector<std::uint64_t>{4});

        const auto began = std::chrono::steady_clock::now();
        shutdown_app(*jobs.core);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_TRUE(jobs.extraction_gate->stop_seen());
        if (c.heeds_stop) {
            EXPECT_TRUE(jobs.extraction_gate->finished());
            EXPECT_LT(took, kExtractionWait);
        } else {
            EXPECT_FALSE(jobs.extraction_gate->finished());
            // The lower bound shows that the full limit was granted, less 100 ms for imprecise
            // timing. The upper bound leaves two seconds for all the other steps of the shutdown.
            EXPECT_GE(took, kExtractionWait - 100ms);
            EXPECT_LT(took, kExtractionWait + 2s);
        }
        EXPECT_TRUE(jobs.waiting_extractions().empty());
        EXPECT_TRUE(jobs.waiting_tests().empty());
        // The stop may reach the running test a little after shutdown_app has returned, so it is
        // polled for and not checked once.
        EXPECT_TRUE(testing::eventually([&] { return jobs.test_gate->stop_seen(); }, 5s));
        EXPECT_FALSE(jobs.extracted("wait.zip"));
    }
}

TEST(Shutdown, AListThatCouldNotBeReadAtStartIsNotOverwrittenAndTheRefusalIsLogged) {
    CoreFixture f;
    ASSERT_TRUE(platform::write_text_file(f.list_path(), "not a list"));
    // The mark is set by hand in place of a failed load. The core itself starts with an empty
    // list, and saving that over the file would destroy what the user still has there.
    model::mark_list_unreadable(f.list_path());
    auto core = f.build(empty_store());
    // A waiting link gives the shutdown something new to save, so the refusal is tested with a
    // list that really differs from the file.
    core->intake.waiting_handoffs.push_back(
        WaitingLink{"http://example.test/kept.bin", {}, {}, {}, "from the browser", {}});
    log::Capture logs;
    shutdown_app(*core);
    // The mark is kept outside the core and the fixture, so it is taken back here and doesn't
    // reach the tests that follow in this process.
    model::clear_unreadable_lists_for_tests();
    EXPECT_TRUE(logged(logs,
                       "the list wasn't saved: the download list could not be read at start; not "
                       "overwriting it"))
        << logs.text();
    EXPECT_EQ(platform::read_file(f.list_path()).value_or(""), "not a list");
    EXPECT_FALSE(platform::path_present(model::held_list_path(f.list_path())));
    drop_app_core(std::move(core));
}

TEST(Shutdown, ARefusedListSaveIsLoggedWithoutWaitingAndTheOldListStays) {
    CoreFixture f;
    ASSERT_TRUE(platform::write_text_file(f.list_path(), "{}"));
    model::LoadedList store = empty_store();
    model::Item item;
    item.id = 1;
    item.url = "http://example.test/x";
    // The byte 0xff never occurs in valid UTF-8, so this path can't be written into the list file
    // and the save is refused whatever the state of the disk.
    item.dest = f.dir.path() / "bad\xff name.bin";
    store.items.push_back(item);
    auto core = f.build(std::move(store));
    log::Capture logs;
    shutdown_app(*core);
    EXPECT_TRUE(logged(logs, "the list wasn't saved: ")) << logs.text();
    // A refusal is an answer, not a delay, so the log must not describe it as a save that missed
    // its time.
    EXPECT_FALSE(logged(logs, "in time"));
    EXPECT_EQ(platform::read_file(f.list_path()).value_or(""), "{}");
    drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::app

namespace kzo::app {
namespace {

// Being asked to stop and having ended are kept as two flags. With ends_when_stopped false the
// first turns true and the second never does, which is a run that is stuck.
class FakeRun final : public OtherRun {
  public:
    explicit FakeRun(bool ends_when_stopped) : ends_(ends_when_stopped) {}
    void stop() override {
        stopped = true;
        if (ends_) ended_flag = true;
    }
    bool ended() const override { return ended_flag.load(); }
    std::atomic<bool> stopped{false};
    std::atomic<bool> ended_flag{false};

  private:
    bool ends_;
};

TEST(Shutdown, VideoGalleryAndTorrentRunsAreStoppedInOrderToo) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    for (std::uint64_t id : {1, 2}) {
        model::Item item;
        item.id = id;
        item.url = "http://example.test/v" + std::to_string(id);
        item.dest = f.dir.path() / ("v" + std::to_string(id));
        store.items.push_back(item);
    }
    auto core = f.build(std::move(store));
    auto first = std::make_shared<FakeRun>(true);
    auto second = std::make_shared<FakeRun>(true);
    // The index operator creates the task entry with only its other run set. The test keeps a
    // shared pointer to each run, so the flags can still be read after the shutdown.
    core->jobs.tasks[1].other = first;
    core->jobs.tasks[2].other = second;
    log::Capture logs;
    shutdown_app(*core);
    EXPECT_TRUE(first->stopped);
    EXPECT_TRUE(second->stopped);
    EXPECT_TRUE(logged(logs, "2 download(s) stopped, each saved where it was (")) << logs.text();
    drop_app_core(std::move(core));
}

// A run the engine does not drive, with the record it shows once stopped.
class RecordedRun final : public OtherRun {
  public:
    explicit RecordedRun(std::optional<engine::Snapshot> end) : end_(std::move(end)) {}
    void stop() override { stopped = true; }
    bool ended() const override { return stopped.load(); }
    // Before stop() it shows a default record, afterwards the one given to the constructor, which
    // may be missing altogether. A shutdown that took its record before stopping the run would
    // save the wrong outcome.
    std::optional<engine::Snapshot> run_snapshot() const override {
        if (!stopped) return running_;
        return end_;
    }
    std::atomic<bool> stopped{false};

  private:
    std::optional<engine::Snapshot> end_;
    std::optional<engine::Snapshot> running_ = engine::Snapshot{};
};

engine::Snapshot ended_as(engine::RunState state, std::uint64_t bytes) {
    engine::Snapshot s;
    s.state = state;
    s.bytes_done = bytes;
    return s;
}

// Every kind of run is saved as it ended; none stays Downloading in the list, and a run that reports no
// bytes keeps those the list last showed.
TEST(Shutdown, EveryKindOfRunningItemIsSavedWithTheStatusItsRunEndedIn) {
    // Each item starts at 400 bytes. A run that ends with 900 overwrites that, one that reports 0
    // or has no record leaves 400. A state that is still Stopping is saved as Stopped, because the
    // run is over by then, and Failed becomes Error together with its text.
    struct Case {
        const char* what;
        std::optional<engine::Snapshot> end;
        model::DownloadStatus saved;
        std::uint64_t downloaded;
    };
    engine::Snapshot failed = ended_as(engine::RunState::Failed, 0);
    failed.error = engine::RunError::Words{"the service gave up"};
    engine::Snapshot logged_stop = ended_as(engine::RunState::Stopped, 0);
    net::LogLine line;
    line.number = 1;
    line.text = "Stopped at the second file";
    logged_stop.log.push_back(line);
    const std::vector<Case> cases = {
        {"stopped with its bytes", ended_as(engine::RunState::Stopped, 900), model::DownloadStatus::Stopped,
         900},
        {"stopped without bytes", logged_stop, model::DownloadStatus::Stopped, 400},
        {"no record at all", std::nullopt, model::DownloadStatus::Stopped, 400},
        {"still stopping", ended_as(engine::RunState::Stopping, 0), model::DownloadStatus::Stopped, 400},
        {"complete", ended_as(engine::RunState::Complete, 1000), model::DownloadStatus::Complete, 1000},
        {"failed", failed, model::DownloadStatus::Error, 400},
    };
    CoreFixture f;
    model::LoadedList store = empty_store();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        model::Item item;
        item.id = i + 1;
        // A hex info hash in a magnet link has 40 digits, so each item gets one letter repeated 40
        // times, from 'a' for the first to 'f' for the sixth. A seventh case would give 'g', which
        // is no hex digit.
        item.url = "magnet:?xt=urn:btih:" + std::string(40, static_cast<char>('a' + i));
        item.dest = f.dir.path() / ("run" + std::to_string(i));
        item.status = model::DownloadStatus::Downloading;
        item.downloaded = 400;
        store.items.push_back(item);
    }
    auto core = f.build(std::move(store));
    std::vector<std::shared_ptr<RecordedRun>> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        runs.push_back(std::make_shared<RecordedRun>(cases[i].end));
        // Tasks are keyed by item id, and the ids above start at 1, hence i + 1.
        core->jobs.tasks[i + 1].other = runs.back();
    }
    shutdown_app(*core);
    std::vector<model::Item> saved = read_back(f.list_path());
    ASSERT_EQ(saved.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(runs[i]->stopped);
        EXPECT_EQ(saved[i].status, cases[i].saved);
        EXPECT_EQ(saved[i].downloaded, cases[i].downloaded);
    }
    // Positions 5 and 1 are the "failed" and "stopped without bytes" cases of the table; a case
    // inserted before them moves these numbers.
    EXPECT_EQ(saved[5].error, "the service gave up");
    ASSERT_FALSE(saved[1].log.empty());
    EXPECT_EQ(saved[1].log.back().second, "Stopped at the second file");
    drop_app_core(std::move(core));
}

// With the session-end deadline the stop wait ends 1.2 s before it, and the run that never ends is told.
TEST(Shutdown, ARunThatDoesNotEndIsGivenUpAtTheStopDeadline) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    model::Item item;
    item.id = 1;
    item.url = "http://example.test/stuck";
    item.dest = f.dir.path() / "stuck";
    store.items.push_back(item);
    auto core = f.build(std::move(store));
    auto stuck = std::make_shared<FakeRun>(false);
    core->jobs.tasks[1].other = stuck;
    log::Capture logs;
    // 1300 ms less the 1200 ms kept back leaves about 100 ms for the run to end, so the test is
    // short and the list still gets its time.
    shutdown_app(*core, std::chrono::steady_clock::now() + std::chrono::milliseconds(1300));
    EXPECT_TRUE(stuck->stopped);
    // The one run is counted in both numbers: it was told to stop, and it is also the one still
    // saving. The list is written all the same, with its item.
    EXPECT_TRUE(logged(logs, "1 download(s) stopped, 1 still saving after ")) << logs.text();
    EXPECT_TRUE(logged(logs, "ms: those resume from their last save"));
    EXPECT_EQ(read_back(f.list_path()).size(), 1u);
    drop_app_core(std::move(core));
}

// Work still going on at shutdown (a deletion on a slow disk, a move) holds up neither the list nor the
// return: the list is written first, then the workers are waited for, so none is left once it is over.
TEST(Shutdown, WorkStillGoingIsWaitedForOnlyOnceTheListIsWritten) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    model::Item item;
    item.id = 1;
    item.url = "http://example.test/before";
    item.dest = f.dir.path() / "1";
    store.items.push_back(item);
    auto core = f.build(std::move(store));
    // The new address marks the save made by the shutdown. A file that still says "before" can't
    // be taken for it by list_written.
    core->edit(1, [&](model::Item& held) { held.url = "http://example.test/after"; });
    const fs::path list = f.list_path();
    const auto list_written = [list] {
        auto items = testing::saved_items(list);
        return items && items->size() == 1 && (*items)[0].url == "http://example.test/after";
    };
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    std::atomic<int> ended{0}, saw_list{0};
    // Each job waits for the release and then looks at the list file itself, so saw_list counts
    // the jobs that found the list written while they were still going. The shared future is
    // copied because two threads wait on it.
    const auto body = [&, go] {
        go.wait();
        if (list_written()) saw_list.fetch_add(1);
        ended.fetch_add(1);
    };
    // The same body runs once in the deleter and once as a worker, since the shutdown has to wait
    // for both, each by its own means.
    core->jobs.deleter->delete_files(1, body);
    ASSERT_TRUE(core->jobs.workers.start("move", body));

    // shutdown_app can't return until the jobs are released, so it runs on a thread of its own
    // while the test watches the file.
    std::thread stopper([&] { shutdown_app(*core); });
    ASSERT_TRUE(eventually(list_written)) << "the list waited for the work";
    EXPECT_EQ(ended.load(), 0);
    // The release has to come before the join: the shutdown waits for the jobs, and the jobs wait
    // for this.
    release.set_value();
    stopper.join();
    EXPECT_EQ(ended.load(), 2) << "shutdown came back with work still going";
    EXPECT_EQ(saw_list.load(), 2);
    EXPECT_EQ(core->jobs.workers.kept(), 0u);
    EXPECT_FALSE(core->jobs.deleter->has_thread()) << "the deleter still takes requests";
    drop_app_core(std::move(core));
}

// A deletion stuck on a slow disk holds the shutdown for three seconds at most: it says so, writes the list,
// and waits for the deleter only once the list is written.
TEST(Shutdown, ADeletionStuckPastThreeSecondsIsLeftAfterThemWithALogLine) {
    using namespace std::chrono_literals;
    CoreFixture f;
    model::LoadedList store = empty_store();
    model::Item item;
    item.id = 1;
    item.url = "http://example.test/slow";
    item.file_name = "slow.bin";
    item.dest = f.dir.path() / "slow.bin";
    item.status = model::DownloadStatus::Complete;
    store.items.push_back(item);
    std::ofstream(item.dest) << "x";
    auto core = f.build(std::move(store));
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    std::atomic<bool> deleting{false};
    // The first call stays inside the hook until the release and then really removes the file, so
    // the deletion is stuck for as long as the test wants and still ends properly.
    testing::fake_system(core->ports).on.remove_file =
        [&](const fs::path& path) -> std::optional<platform::IoError> {
        deleting = true;
        go.wait();
        return remove_one_file(path);
    };
    remove_list_downloads(core->store(), *core->settings, core->ports, core->tell(), {1}, true);
    // Only when the deleter is inside the hook is there a deletion for the shutdown to find;
    // starting earlier would leave that to chance.
    ASSERT_TRUE(eventually([&] { return deleting.load(); }));

    log::Capture logs;
    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        shutdown_app(*core);
        returned = true;
    });
    const bool said = eventually(
        [&] { return logged(logs, "delete: some deleted downloads' files were still being deleted"); });
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(said) << logs.text();
    // The log line should come after three seconds. The lower bound allows half a second of
    // tolerance; the upper one is wide, for a busy machine, yet still tells a limited wait from an
    // endless one.
    EXPECT_GE(waited, 2500ms);
    EXPECT_LT(waited, 8s);
    EXPECT_FALSE(returned.load()) << "the deleter is waited for once the list is written";
    release.set_value();
    stopper.join();
    EXPECT_FALSE(fs::exists(item.dest));
    // The item left the list when it was removed, so the saved list is empty even though its file
    // was still being deleted at the time of the save.
    EXPECT_TRUE(read_back(f.list_path()).empty());
    drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::app
