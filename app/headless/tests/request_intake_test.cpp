// The headless intake on a real application object: what a request may name, where its file goes, and
// which requests are answered.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/held_writes.hpp"
#include "app/core/tick/background_tick.hpp"
#include "ipc/answers.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "platform/runtime/clock.hpp"
#include "testing/eventually.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A local client's download request as the link intake takes it: the new item's id, or the refusal.
std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request) {
    auto added = app::add_requested_download(core.starter(), core.tell(), core.intake_context().folders(),
                                             std::move(request));
    if (!added) return std::unexpected(added.error());
    return added->id.value_or(0);
}
using app::testing::CoreFixture;

class RequestIntake : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program's list write, held when a test asks: an answer that waits for the write is seen
        // waiting however fast the machine writes.
        held.let_go();
        app::BuildOptions options = fixture.options();
        options.list_saver =
            model::FileSaver::spawn("list saver", held.around(model::list_write_function(clock, nullptr)));
        model::LoadedList store;
        store.queues.push_back(model::builtin_queue(false));
        core = fixture.build(std::move(store), std::move(options));
        core->headless = true;
    }
    void TearDown() override { app::drop_app_core(std::move(core)); }

    ipc::IpcRequest later(std::string url) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.later = true;  // nothing starts: the tests look at the list alone
        return r;
    }
    // Hands the request in as a query and takes the answer.
    std::string ask(ipc::IpcRequest request) {
        auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
        ipc::IpcItem item{std::move(request), reply_tx,
                          std::chrono::steady_clock::now() + std::chrono::minutes(1)};
        EXPECT_TRUE(fixture.sink->send(std::move(item)));
        app::take_requests(core->intake_context());
        auto answer = reply_rx.try_recv();
        return answer ? *answer : "<no answer>";
    }

    const platform::SystemClock clock;
    app::testing::HeldWrites held;
    CoreFixture fixture;
    std::unique_ptr<app::AppCore> core;
};

struct RefusedCase {
    const char* what;
    std::string url;
    std::optional<std::string> dir;
    std::optional<std::string> name;
    std::optional<std::string> checksum;
    std::string code = "bad-request";
};

TEST_F(RequestIntake, RefusesRequestsThatLeaveTheirFolderOrDoNotRead) {
    const std::string inside = (fixture.dir.path() / "in").string();
    const std::vector<RefusedCase> cases = {
        {"name climbing out", "http://127.0.0.1/a.bin", inside, "../a.bin", std::nullopt},
        {"name with a folder", "http://127.0.0.1/a.bin", inside, "sub/a.bin", std::nullopt},
        {"relative folder", "http://127.0.0.1/a.bin", "in/here", std::nullopt, std::nullopt},
        {"folder walking back", "http://127.0.0.1/a.bin", inside + "/../../etc", std::nullopt, std::nullopt},
        {"folder with a dot", "http://127.0.0.1/a.bin", inside + "/./x", std::nullopt, std::nullopt},
        {"no address", "not an address", inside, std::nullopt, std::nullopt, "unsupported"},
        {"unsupported scheme", "mailto:someone@example.org", inside, std::nullopt, std::nullopt,
         "unsupported"},
        {"unreadable checksum", "http://127.0.0.1/a.bin", inside, std::nullopt, "not-a-hash"},
    };
    for (const RefusedCase& c : cases) {
        ipc::IpcRequest r = later(c.url);
        r.dir = c.dir;
        r.name = c.name;
        r.checksum = c.checksum;
        auto answer = ipc::read_error_answer(ask(r));
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->code, c.code) << c.what;
        EXPECT_TRUE(core->items().empty()) << c.what;
        EXPECT_TRUE(core->jobs.tasks.empty()) << c.what;
    }
    // A name of dots alone is no name: the address names the file, as it does for a server's name.
    ipc::IpcRequest dots = later("http://127.0.0.1/a.bin");
    dots.dir = inside;
    dots.name = "..";
    EXPECT_FALSE(ipc::read_error_answer(ask(dots)));
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items()[0].dest, fs::path(inside) / "a.bin");
}

TEST_F(RequestIntake, FolderComesFromTheRequestThenTheRunsFolderThenTheDefault) {
    const fs::path asked = fixture.dir.path() / "asked";
    ipc::IpcRequest with_dir = later("http://127.0.0.1/files/report%20one.pdf?x=1");
    with_dir.dir = asked.string();
    auto first = take_download_request(*core, with_dir);
    ASSERT_TRUE(first);
    ipc::IpcRequest named = later("http://127.0.0.1/files/ignored.bin");
    named.name = "chosen.bin";
    auto second = take_download_request(*core, named);
    ASSERT_TRUE(second);
    core->downloads_folder_override = (fixture.dir.path() / "run").string();
    auto third = take_download_request(*core, later("http://127.0.0.1/x.iso"));
    ASSERT_TRUE(third);

    ASSERT_EQ(core->items().size(), 3u);
    EXPECT_EQ(core->find_item(*first)->dest, asked / "report one.pdf");
    EXPECT_EQ(core->find_item(*second)->dest, fixture.dir.path() / "Downloads" / "chosen.bin");
    EXPECT_EQ(core->find_item(*third)->dest, fixture.dir.path() / "run" / "x.iso");
    // Asked for later: each waits in the first queue, nothing runs.
    for (std::uint64_t id : {*first, *second, *third}) {
        EXPECT_EQ(core->find_item(id)->status, model::DownloadStatus::Queued);
        const auto& queued = core->queues().front().items;
        EXPECT_NE(std::find(queued.begin(), queued.end(), id), queued.end());
    }
    EXPECT_TRUE(core->jobs.tasks.empty());
    EXPECT_GT(core->list_revision(), 0u);
}

TEST_F(RequestIntake, HandOverIsTakenAndQueriesAreAnsweredBehindTheSwitch) {
    ipc::IpcRequest handed = later("http://127.0.0.1/h.bin");
    handed.dir = (fixture.dir.path() / "h").string();
    ASSERT_TRUE(fixture.sink->send(ipc::IpcItem{handed, std::nullopt, {}}));
    EXPECT_TRUE(app::take_requests(core->intake_context()));
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items().front().url, "http://127.0.0.1/h.bin");

    ipc::IpcRequest list;
    list.query = "list";
    auto refused = ipc::read_error_answer(ask(list));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "api-off");
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    auto listed = ipc::read_list_answer(ask(list));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->downloads.size(), 1u);
    EXPECT_EQ(listed->downloads.front().url, "http://127.0.0.1/h.bin");
    EXPECT_EQ(core->items().size(), 1u);
}

TEST_F(RequestIntake, QueriesOfOnePassAreAnsweredInArrivalOrder) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    std::vector<platform::Receiver<std::string>> replies;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    ipc::IpcRequest off;
    off.api = false;
    ipc::IpcRequest list;
    list.query = "list";
    ipc::IpcRequest on;
    on.api = true;
    for (const ipc::IpcRequest& r : {list, off, list, on}) {
        auto [tx, rx] = platform::make_channel<std::string>();
        ASSERT_TRUE(fixture.sink->send(ipc::IpcItem{r, tx, until}));
        replies.push_back(std::move(rx));
    }
    const std::uint64_t revision = core->list_revision();
    ASSERT_TRUE(core->list_saver->wait_saved());
    held.hold();
    EXPECT_TRUE(app::take_requests(core->intake_context()));  // the switch is saved with the list
    EXPECT_NE(core->list_revision(), revision);
    // The switches change the list: they are answered once the list is written with them.
    app::send_waiting_answers(core->intake.waiting_answers, core->command_context().store,
                              core->command_context().saving, core->face, core->tick);
    EXPECT_FALSE(replies[1].try_recv());
    held.let_go();
    core->list_saver->wait_saved();
    app::send_waiting_answers(core->intake.waiting_answers, core->command_context().store,
                              core->command_context().saving, core->face, core->tick);
    std::vector<std::string> answers;
    for (auto& rx : replies) answers.push_back(rx.try_recv().value_or("<none>"));
    EXPECT_TRUE(ipc::read_list_answer(answers[0]));
    EXPECT_EQ(answers[1], R"({"api":false})");
    EXPECT_EQ(ipc::read_error_answer(answers[2])->code, "api-off");
    EXPECT_EQ(answers[3], R"({"api":true})");
}

// A running download is not removed under its run: it is skipped until it is paused, and the idle one in
// the same request leaves the list.
TEST_F(RequestIntake, RemovingARunningDownloadIsSkippedUntilItIsPaused) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    for (const char* url : {"http://127.0.0.1/run.bin", "http://127.0.0.1/idle.bin"})
        ASSERT_TRUE(take_download_request(*core, later(url)));
    ASSERT_EQ(core->items().size(), 2u);
    const std::uint64_t running = core->items()[0].id, idle = core->items()[1].id;
    auto run = std::make_shared<app::testing::FakeRun>();
    core->jobs.tasks[running].other = run;

    ipc::IpcRequest remove;
    remove.action = "remove";
    remove.ids = {running, idle};
    auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
    ASSERT_TRUE(fixture.sink->send(
        ipc::IpcItem{remove, reply_tx, std::chrono::steady_clock::now() + std::chrono::minutes(1)}));
    app::take_requests(core->intake_context());
    std::optional<std::string> answer;
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            core->list_saver->wait_saved();
            app::send_waiting_answers(core->intake.waiting_answers, core->command_context().store,
                                      core->command_context().saving, core->face, core->tick);
            answer = reply_rx.try_recv();
            return answer.has_value();
        },
        20s));
    EXPECT_EQ(answer.value_or("<none>"), R"({"done":[)" + std::to_string(idle) + R"(],"skipped":[{"id":)" +
                                             std::to_string(running) +
                                             R"(,"why":"running: pause it first"}]})");
    EXPECT_EQ(run->stops, 0);
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items()[0].id, running);
}

// "timeout" means not taken. An add taken before its deadline whose caller's wait then ran out (the
// listener answered "timeout" and closed the channel) leaves the list once its answer finds nobody, and the
// list written after that does not hold it; one whose caller heard "ok" stays.
TEST_F(RequestIntake, AnAddWhoseCallerWasToldTimeoutMeanwhileLeavesTheListAgain) {
    struct Case {
        const char* what;
        bool journal;   // its record goes to the journal: the answer comes in the pass that takes it
        bool gives_up;  // the caller's wait ends before the answer
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int n = 0;
    for (const Case c : {Case{"journaled, heard", true, false}, Case{"journaled, the wait ended", true, true},
                         Case{"waiting for the whole list, the wait ended", false, true}}) {
        SCOPED_TRACE(c.what);
        if (!c.journal) core->journal.reset();
        const std::string url = "http://127.0.0.1/late-" + std::to_string(++n) + ".bin";
        ipc::IpcRequest r = later(url);
        r.client = std::string(ipc::kConsoleClient);
        auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
        ASSERT_TRUE(fixture.sink->send(ipc::IpcItem{r, reply_tx, until}));
        ASSERT_TRUE(core->list_saver->wait_saved());
        held.hold();
        if (c.gives_up && c.journal) {
            EXPECT_FALSE(reply_rx.close_taking_first());
        }
        app::take_requests(core->intake_context());
        auto listed = [&] {
            return std::ranges::count_if(core->items(), [&](const model::Item& i) { return i.url == url; });
        };
        if (c.gives_up && !c.journal) {
            ASSERT_EQ(listed(), 1) << "taken before its deadline, its answer waiting for the write";
            EXPECT_FALSE(reply_rx.close_taking_first());
        }
        held.let_go();
        ASSERT_TRUE(core->list_saver->wait_saved());
        app::run_loop_pass(core->intake_context());
        ASSERT_TRUE(core->list_saver->wait_saved());
        app::run_loop_pass(core->intake_context());
        ASSERT_TRUE(core->list_saver->wait_saved());
        if (!c.gives_up) {
            const std::optional<std::string> heard = reply_rx.try_recv();
            ASSERT_TRUE(heard);
            EXPECT_FALSE(ipc::read_error_answer(*heard)) << *heard;
        }
        EXPECT_EQ(listed(), c.gives_up ? 0 : 1);
        // The list on disk follows within a few passes.
        auto written = [&] {
            app::run_loop_pass(core->intake_context());
            core->list_saver->wait_saved();
            return platform::read_file(fixture.list_path()).value_or("").find(url) != std::string::npos;
        };
        EXPECT_TRUE(kzo::testing::eventually([&] { return written() == !c.gives_up; }, 20s));
    }
}

// A withdrawn add stays withdrawn at a start that follows before the next whole write (a kill): the
// journal that took the add holds its withdrawal by then.
TEST_F(RequestIntake, AWithdrawnAddIsNotBroughtBackByTheJournalAtTheNextStart) {
    const std::string url = "http://127.0.0.1/withdrawn.bin";
    ipc::IpcRequest r = later(url);
    r.client = std::string(ipc::kConsoleClient);
    auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
    ASSERT_TRUE(fixture.sink->send(ipc::IpcItem{r, reply_tx, std::chrono::steady_clock::now() + 1min}));
    ASSERT_TRUE(core->list_saver->wait_saved());
    held.hold();  // no whole write comes before the start below
    EXPECT_FALSE(reply_rx.close_taking_first()) << "the caller was told \"timeout\"";
    app::take_requests(core->intake_context());
    auto holds_it = [&](const std::vector<model::Item>& items) {
        return std::ranges::any_of(items, [&](const model::Item& i) { return i.url == url; });
    };
    EXPECT_FALSE(holds_it(core->items()));
    // What a start reads: the list file and the journal beside it.
    const model::LoadedList restart = model::load_list_at_start(fixture.list_path(), clock);
    EXPECT_FALSE(holds_it(restart.items));
    held.let_go();
}

// The same for an add whose download runs already: it leaves the list only once its run has stopped, and a
// whole write made meanwhile still holds it, so that write leaves the withdrawal in the journal.
TEST_F(RequestIntake, AWithdrawnRunningDownloadIsNotBroughtBackByAWholeWriteMadeBeforeItStopped) {
    KZO_SKIP_WITHOUT_NGINX();
    auto slow = app::testing::slow_nginx_serving("slow.bin", 16, 's');
    ASSERT_TRUE(slow) << slow.error();
    const std::string url = slow->url("/slow.bin");
    fs::create_directories(fixture.dir.path() / "Downloads");
    ipc::IpcRequest r;
    r.url = url;
    auto added = take_download_request(*core, r);
    ASSERT_TRUE(added);
    const std::uint64_t id = *added;
    ASSERT_TRUE(core->jobs.tasks.contains(id)) << "its download runs";
    // Its answer, waiting for the list, finds its caller told "timeout" already.
    auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
    reply_rx.close();
    core->intake.waiting_answers.push_back(app::WaitingAnswer{reply_tx, "ok", {}, 0, {id}});
    app::run_loop_pass(core->intake_context());
    ASSERT_TRUE(core->find_item(id)) << "on the list until its run has stopped";

    // A whole write before the run has stopped, and its journal upkeep; then a kill and a start.
    ASSERT_FALSE(app::save_list_now(core->store(), core->command_context().saving, core->tick));
    ASSERT_TRUE(core->list_saver->wait_saved());
    app::drop_saved_journal(*core, *core->list_saver);
    ASSERT_NE(platform::read_file(fixture.list_path()).value_or("").find(url), std::string::npos);
    auto holds_it = [&](const std::vector<model::Item>& items) {
        return std::ranges::any_of(items, [&](const model::Item& i) { return i.url == url; });
    };
    EXPECT_FALSE(holds_it(model::load_list_at_start(fixture.list_path(), clock).items));

    // Once it has stopped it leaves the list, and so does the list file.
    auto written = [&] {
        app::run_loop_pass(core->intake_context());
        core->list_saver->wait_saved();
        return !core->find_item(id) &&
               platform::read_file(fixture.list_path()).value_or("").find(url) == std::string::npos;
    };
    EXPECT_TRUE(kzo::testing::eventually(written, 20s));
    EXPECT_FALSE(holds_it(model::load_list_at_start(fixture.list_path(), clock).items));
    app::testing::end_all_runs(core->jobs);
}

// A removal is answered once the journal holds it, not after the whole list is written: a start that
// follows before that write (a kill) leaves the removed downloads out, and the whole write still comes.
TEST_F(RequestIntake, ARemovalIsAnsweredOnceTheJournalHoldsItAndAStartLeavesItOut) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    std::vector<std::string> urls;
    for (const char* name : {"gone-1", "gone-2", "kept"}) {
        urls.push_back("http://127.0.0.1/" + std::string(name) + ".bin");
        ASSERT_TRUE(take_download_request(*core, later(urls.back())));
    }
    ASSERT_FALSE(app::save_list_now(core->store(), core->command_context().saving, core->tick));
    ASSERT_TRUE(core->list_saver->wait_saved());
    auto urls_of = [](const std::vector<model::Item>& items) {
        std::vector<std::string> out;
        for (const model::Item& item : items) out.push_back(item.url);
        return out;
    };
    ASSERT_EQ(urls_of(model::load_list_at_start(fixture.list_path(), clock).items), urls);
    const std::uint64_t first = core->items()[0].id, second = core->items()[1].id;

    held.hold();  // no whole write comes before the answer and the start below
    ipc::IpcRequest remove;
    remove.action = "remove";
    remove.ids = {first, second};
    EXPECT_EQ(ask(remove),
              R"({"done":[)" + std::to_string(first) + "," + std::to_string(second) + R"(],"skipped":[]})");
    EXPECT_EQ(urls_of(core->items()), std::vector<std::string>{urls[2]});
    // What a start reads: the list file, which holds all three still, and the journal beside it.
    EXPECT_EQ(urls_of(model::load_list_at_start(fixture.list_path(), clock).items),
              std::vector<std::string>{urls[2]});
    held.let_go();
    auto written = [&] {
        app::run_loop_pass(core->intake_context());
        core->list_saver->wait_saved();
        const std::string text = platform::read_file(fixture.list_path()).value_or("");
        return text.find(urls[0]) == std::string::npos && text.find(urls[1]) == std::string::npos &&
               text.find(urls[2]) != std::string::npos;
    };
    EXPECT_TRUE(kzo::testing::eventually(written, 20s));
}

TEST_F(RequestIntake, QueryPastItsDeadlineIsNotCarriedOut) {
    // Its connection has answered "timeout"; adding the download now would contradict that answer.
    ipc::IpcRequest r = later("http://127.0.0.1/late.bin");
    r.checksum = "sha256:" + std::string(64, 'a');
    auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
    ASSERT_TRUE(fixture.sink->send(
        ipc::IpcItem{r, reply_tx, std::chrono::steady_clock::now() - std::chrono::seconds(1)}));
    EXPECT_FALSE(app::take_requests(core->intake_context()));
    EXPECT_TRUE(core->items().empty());
}

}  // namespace
}  // namespace kzo::headless
