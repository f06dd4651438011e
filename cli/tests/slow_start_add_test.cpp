// An add sent while the program is still starting (a long list to read, some seconds): its listener takes
// it at once, and the console waits for what became of it, so it is never reported lost and then taken, and
// a script that tries again on a failure never adds it twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "model/list_file.hpp"
#include "platform/runtime/process.hpp"
#include "testing/console_fixture.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SlowStart : public testing::ConsoleFixture {
  protected:
    SlowStart() : ConsoleFixture("slow-start") {}

    // A list that takes the program a few seconds to read.
    void write_long_list(std::uint64_t count) {
        std::vector<model::Item> items(count);
        std::vector<const model::Item*> pointers;
        for (std::uint64_t i = 0; i < count; ++i) {
            model::Item& item = items[i];
            item.id = i + 1;
            item.url =
                "http://127.0.0.1:9/a-rather-long-path/to-a-file-of-the-list/number-" + std::to_string(i);
            item.file_name = "number-" + std::to_string(i) + ".bin";
            item.dest = downloads / item.file_name;
            item.status = model::DownloadStatus::Stopped;
            pointers.push_back(&item);
        }
        model::Settings settings = model::default_settings();
        settings.automation_api = true;
        auto written = kzo::testing::write_list_in(data, settings, pointers, count + 1);
        ASSERT_TRUE(written) << written.error();
    }
    // How often the list holds `url`.
    static std::size_t listed(const model::ListFile& list, std::string_view url) {
        return static_cast<std::size_t>(
            std::ranges::count_if(list.items, [&](const model::Item& item) { return item.url == url; }));
    }
};

TEST_F(SlowStart, AnAddDuringTheStartIsAnsweredOnceTakenAndAddedOnce) {
    constexpr std::uint64_t kCount = 120'000;
    ASSERT_NO_FATAL_FAILURE(write_long_list(kCount));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    // The listener is published before the list is read.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            auto endpoint = ipc::deserialize_endpoint(platform::read_file(data / "ipc.json").value_or(""));
            return endpoint && endpoint->pid == static_cast<std::uint32_t>(server->pid());
        },
        60s, 5ms));
    const std::string by_launcher = "http://127.0.0.1:9/by-launcher.bin";
    const std::string by_console = "http://127.0.0.1:9/by-console.bin";
    const auto begun = std::chrono::steady_clock::now();
    auto launched = std::async(std::launch::async, [&] { return launcher({"add", "--later", by_launcher}); });
    auto consoled = std::async(std::launch::async, [&] { return cli({"add", "--later", by_console}); });
    const std::vector<std::pair<std::string, platform::ProcessResult>> answers = {
        {by_launcher, launched.get()}, {by_console, consoled.get()}};
    const auto took = std::chrono::steady_clock::now() - begun;
    server->stop();
    // The list it keeps says what the answers said: added once after "ok", not at all after a failure
    // (a start longer than the program's own ten seconds is answered "timeout" and takes nothing).
    auto list = kzo::testing::read_list_in(data);
    ASSERT_TRUE(list) << list.error();
    std::size_t added = 0;
    for (const auto& [url, run] : answers) {
        SCOPED_TRACE(url);
        const bool ok = run.exit_code == 0;
        EXPECT_EQ(run.out, ok ? "ok\n" : "");
        if (!ok) {
            EXPECT_EQ(run.err, "Error: Kivo Download Manager didn't answer in time (timeout)\n");
        }
        EXPECT_EQ(listed(*list, url), ok ? 1u : 0u) << run.err;
        added += ok ? 1 : 0;
    }
    EXPECT_EQ(list->items.size(), kCount + added);
    // What the test is about: the answers waited for the start.
    RecordProperty("add_answered_after_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace kzo::cli
