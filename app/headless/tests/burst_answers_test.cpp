// Changes handed in over the IPC while the list is being written: their answers wait for one write made
// after it, together, rather than each pass making the whole list again; each answer still comes only once
// the list file holds its change.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/core/intake/drain_requests.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/model/list_file.hpp"
#include "ipc/answers.hpp"
#include "platform/clock.hpp"
#include "platform/fs_helpers.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// The program's own list write, held back until the test lets the writes go.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void let_go() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    model::WriteFunction around(model::WriteFunction write) {
        return [this, write = std::move(write)](const model::SaveJob& job, const model::FileSaver& saver) {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return open; });
            lock.unlock();
            return write(job, saver);
        };
    }
};

TEST(BurstAnswers, AddsThatComeWhileTheListIsWrittenShareTheNextWrite) {
    const platform::SystemClock clock;
    HeldWrites held;
    testing::CoreFixture fixture;
    BuildOptions options = fixture.options();
    options.list_saver =
        model::FileSaver::spawn("list saver", held.around(model::list_write_function(clock, nullptr)));
    model::LoadedList store;
    store.queues.push_back(model::builtin_queue(false));
    std::unique_ptr<AppCore> core = fixture.build(std::move(store), std::move(options));
    core->headless = true;
    const std::uint64_t made_before = core->list_saver->requested();

    const auto list_has = [&](const std::string& name) {
        return platform::read_file(fixture.list_path()).value_or("").find(name) != std::string::npos;
    };
    const auto hand_in = [&](const std::string& name) {
        ipc::IpcRequest request;
        request.url = "http://127.0.0.1:9/" + name;
        request.later = true;
        auto [tx, rx] = platform::make_channel<std::string>();
        EXPECT_TRUE(fixture.sink->send(ipc::IpcItem{request, tx, std::chrono::steady_clock::now() + 1min}));
        take_requests(core->intake_context());  // a pass of its own for each
        return std::move(rx);
    };
    const std::vector<std::string> names{"first.bin", "second.bin", "third.bin", "fourth.bin"};
    std::vector<platform::Receiver<std::string>> answers;
    for (const std::string& name : names) answers.push_back(hand_in(name));
    // One write for the first pass, held; the passes after it made none of their own.
    EXPECT_EQ(core->list_saver->requested(), made_before + 1);
    send_waiting_answers(core->intake_context());
    for (auto& answer : answers) EXPECT_FALSE(answer.try_recv()) << "answered before the list was written";

    held.let_go();
    std::vector<bool> answered(names.size(), false);
    for (int pass = 0; pass < 400 && std::ranges::count(answered, false) > 0; ++pass) {
        core->list_saver->wait_saved();
        send_waiting_answers(core->intake_context());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (answered[i]) continue;
            const auto answer = answers[i].try_recv();
            if (!answer) continue;
            answered[i] = true;
            EXPECT_FALSE(ipc::read_error_answer(*answer)) << *answer;
            EXPECT_TRUE(list_has(names[i])) << names[i] << " answered before the list file had it";
        }
    }
    EXPECT_EQ(std::ranges::count(answered, true), 4);
    // Four adds, two writes: the held one and the one the three later adds share.
    EXPECT_EQ(core->list_saver->requested(), made_before + 2);
    drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::app
