// Changes handed in over the IPC while the list is being written: their answers wait for one write made
// after it, together, rather than each pass making the whole list again; each answer still comes only once
// the list file holds its change. Adds alone are answered once the journal beside the list holds them, and
// reach the list file with the next write.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/loop_pass.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/held_writes.hpp"
#include "app/core/tick/background_tick.hpp"
#include "ipc/answers.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::HeldWrites;

struct HeldCore {
    const platform::SystemClock clock;
    HeldWrites held;
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
    std::uint64_t made_before = 0;

    HeldCore() {
        BuildOptions options = fixture.options();
        options.list_saver =
            model::FileSaver::spawn("list saver", held.around(model::list_write_function(clock, nullptr)));
        model::LoadedList store;
        store.queues.push_back(model::builtin_queue(false));
        core = fixture.build(std::move(store), std::move(options));
        core->headless = true;
        made_before = core->list_saver->requested();
    }
    ~HeldCore() { drop_app_core(std::move(core)); }
    bool list_has(const std::string& text) const {
        return platform::read_file(fixture.list_path()).value_or("").find(text) != std::string::npos;
    }
    // A pass of its own for each request.
    platform::Receiver<std::string> hand_in(ipc::IpcRequest request) {
        auto [tx, rx] = platform::make_channel<std::string>();
        EXPECT_TRUE(fixture.sink->send(ipc::IpcItem{request, tx, std::chrono::steady_clock::now() + 1min}));
        take_requests(core->intake_context());
        return std::move(rx);
    }
};

TEST(BurstAnswers, ChangesThatComeWhileTheListIsWrittenShareTheNextWrite) {
    HeldCore h;
    const std::vector<std::string> sites{"first.test", "second.test", "third.test", "fourth.test"};
    std::vector<platform::Receiver<std::string>> answers;
    for (const std::string& site : sites) {
        ipc::IpcRequest request;
        request.exclude_site = site;
        answers.push_back(h.hand_in(request));
    }
    // One write for the first pass, held; the passes after it made none of their own.
    EXPECT_EQ(h.core->list_saver->requested(), h.made_before + 1);
    send_waiting_answers(h.core->intake.waiting_answers, h.core->command_context().store,
                         h.core->command_context().saving, h.core->face, h.core->tick);
    for (auto& answer : answers) EXPECT_FALSE(answer.try_recv()) << "answered before the list was written";

    h.held.let_go();
    std::vector<bool> answered(sites.size(), false);
    for (int pass = 0; pass < 400 && std::ranges::count(answered, false) > 0; ++pass) {
        h.core->list_saver->wait_saved();
        send_waiting_answers(h.core->intake.waiting_answers, h.core->command_context().store,
                             h.core->command_context().saving, h.core->face, h.core->tick);
        for (std::size_t i = 0; i < sites.size(); ++i) {
            if (answered[i]) continue;
            const auto answer = answers[i].try_recv();
            if (!answer) continue;
            answered[i] = true;
            EXPECT_FALSE(ipc::read_error_answer(*answer)) << *answer;
            EXPECT_TRUE(h.list_has(sites[i])) << sites[i] << " answered before the list file had it";
        }
    }
    EXPECT_EQ(std::ranges::count(answered, true), 4);
    // Four changes, two writes: the held one and the one the three later changes share.
    EXPECT_EQ(h.core->list_saver->requested(), h.made_before + 2);
}

// While the list write is held, adds are answered as soon as their records are on disk in the journal, which
// a start would read; the write after them holds them and the journal lets them go.
TEST(BurstAnswers, AddsAreAnsweredOnceTheJournalHoldsThemAndTheNextWriteTakesThemOver) {
    HeldCore h;
    ASSERT_TRUE(h.core->journal);
    const std::vector<std::string> names{"first.bin", "second.bin", "third.bin", "fourth.bin"};
    for (const std::string& name : names) {
        ipc::IpcRequest request;
        request.url = "http://127.0.0.1:9/" + name;
        request.later = true;
        auto answer = h.hand_in(request).try_recv();
        ASSERT_TRUE(answer) << name << " waited for the held write";
        EXPECT_FALSE(ipc::read_error_answer(*answer)) << *answer;
        EXPECT_FALSE(h.list_has(name));
    }
    const fs::path journal = model::journal_path(h.fixture.list_path());
    const model::JournalRead read = model::read_journal(platform::read_file(journal).value_or(""));
    ASSERT_EQ(read.records.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(read.records[i].item.url, "http://127.0.0.1:9/" + names[i]);

    h.held.let_go();
    for (int pass = 0; pass < 400 && !std::ranges::all_of(names, [&](auto& n) { return h.list_has(n); });
         ++pass) {
        h.core->list_saver->wait_saved();
        (void)save_list_now(h.core->command_context().store, h.core->command_context().saving, h.core->tick);
        h.core->list_saver->wait_saved();
    }
    EXPECT_TRUE(std::ranges::all_of(names, [&](const std::string& n) { return h.list_has(n); }));
    drop_saved_journal(*h.core, *h.core->list_saver);
    EXPECT_EQ(platform::read_file(journal).value_or("-"), "");
}

}  // namespace
}  // namespace kzo::app
