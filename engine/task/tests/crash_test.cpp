// A download process killed at random moments: whatever its side file counts as written is already the
// server's bytes on the disk, and a resume in this process ends with the exact file.

#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <thread>

#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/tests/download_support.hpp"
#include "testing/nginx_server.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace download_names;

class CrashTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(CrashTest, KilledAtRandomMomentsTheSideFileNeverLiesAndAResumeFinishes) {
    KZO_SKIP_WITHOUT_NGINX();
    const std::uint32_t connections = GetParam();
    // The child fetches through /slow/ (rate-limited, so a kill lands mid-way); the resume here goes
    // through the unlimited location, which serves the same file with the same validators.
    testing::NginxOptions config;
    config.extra_locations = "        location /slow/ { limit_rate 1m; rewrite ^/slow/(.*)$ /$1 break; }";
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::size_t size = connections == 1 ? 1536 * 1024 : 6 * 1024 * 1024;
    const std::string data = random_bytes(size, 40 + connections);
    write_file(nginx->root() / "file.bin", data);
    const std::string child = std::string(KZO_TEST_BIN_DIR) + "/kzo_crash_child";
    ASSERT_TRUE(fs::exists(child)) << child;

    platform::Runtime runtime{"crash-test", 2};
    std::mt19937 rng(1234 + connections);
    std::uniform_int_distribution<int> kill_after_ms(20, 1300);
    int with_state = 0;
    for (int run = 0; run < 25; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TempDir dir{"crash"};
        const fs::path dest = dir.path() / "file.bin";
        testing::ServerSpec spec;
        spec.argv = {child, nginx->url("/slow/file.bin"), dest.string(), std::to_string(connections)};
        auto process = testing::ServerProcess::start(spec);
        ASSERT_TRUE(process) << process.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms(rng)));
        ::kill(process->pid(), SIGKILL);
        process->stop();

        if (fs::exists(dest)) {  // it finished before the kill
            EXPECT_TRUE(read_file(dest) == data);
            continue;
        }
        auto state = read_resume_state(resume_file_path(dest));
        DownloadOptions options = quick_options();
        options.connections = connections;
        std::optional<DownloadHandle> handle;
        if (state) {
            ++with_state;
            expect_written_bytes_match(read_file(part_file_path(dest)), state->segments, data);
            state->url = nginx->url("/file.bin");
            auto resumed = spawn_resume(runtime, std::move(*state), options);
            ASSERT_TRUE(resumed) << resumed.error();
            handle = std::move(*resumed);
        } else {
            handle = spawn_download(runtime, target_for(nginx->url("/file.bin"), dest), options);
        }
        auto result = wait_for(runtime, *handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
    }
    // Most kills land while the download runs with its state on the disk.
    EXPECT_GE(with_state, 12);
}

INSTANTIATE_TEST_SUITE_P(Connections, CrashTest, ::testing::Values(1u, 8u));

}  // namespace
}  // namespace kzo::engine
