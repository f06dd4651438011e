// Downloads held to a folder that is swapped back and forth with a link to a folder outside while they
// run: each one's part file, side file and finished file land in the folder that was checked, or the
// download fails; nothing is ever written outside.

#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/task/tests/download_fixture.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;

using SwappedFolderTest = ServedDownloadTest;

TEST_F(SwappedFolderTest, DownloadsIntoAFolderSwappedForALinkNeverWriteOutside) {
    const fs::path root = dir.path() / "Downloads";
    const fs::path folder = root / "Sub";
    const fs::path aside = root / "Sub-aside";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, aside);
    testing::TestReply reply;
    reply.body = "the download's bytes";
    server->route("/f.bin", reply);
    auto options = quick_options();
    options.write_roots = std::vector<fs::path>{root};

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE);
    });
    int rounds = 0;
    int done = 0;
    for (; rounds < 200 && fs::is_empty(outside); ++rounds) {
        const fs::path dest = folder / ("f" + std::to_string(rounds) + ".bin");
        auto handle = spawn_download(runtime, target_for(server->url("/f.bin"), dest), options);
        auto result = wait_for(runtime, handle);
        if (result)
            ++done;
        else
            EXPECT_NE(result.error().get<fail::OutsideFolders>(), nullptr) << result.error();
    }
    stop = true;
    swapper.join();
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(outside)) written.push_back(entry.path().filename());
    EXPECT_TRUE(written.empty()) << "after " << rounds << " rounds: " << written.front();
    EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace kzo::engine
