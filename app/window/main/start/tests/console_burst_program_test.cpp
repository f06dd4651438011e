// Console adds into the running window, one after another as a script sends them: each is answered as it
// comes, between frames, and the frames that show the list growing come at most every 50 ms, not one per
// add.

#include <chrono>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// The main window's passes so far, as the test mode writes them after each pass.
std::optional<long> passes_so_far(const std::filesystem::path& dump) {
    auto text = platform::read_file(dump / "passes.txt");
    if (!text || text->empty()) return std::nullopt;
    return std::stol(*text);
}

TEST_F(WindowProgram, ABurstOfConsoleAddsIsAnsweredWithoutAFrameEach) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn"));
    // Settled: no pass runs while nothing happens.
    std::optional<long> before;
    ASSERT_TRUE(eventually(
        [&] {
            const std::optional<long> now = passes_so_far(dump);
            const bool still = now && before && *now == *before;
            before = now;
            return still;
        },
        30s, 500ms));
    constexpr int kAdds = 40;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < kAdds; ++i) {
        const auto added = run(kzo::testing::kProgram + "-cli",
                               {"add", "http://127.0.0.1:9/burst-" + std::to_string(i) + ".bin", "--later",
                                "-o", downloads.string()});
        ASSERT_EQ(added.exit_code, 0) << i << added.out << added.err;
    }
    const auto took = std::chrono::steady_clock::now() - began;
    // Every add is in the list the window shows.
    ASSERT_TRUE(eventually([&] { return access().find("burst-39.bin") != std::string::npos; }, 30s))
        << access();
    const std::optional<long> after = passes_so_far(dump);
    ASSERT_TRUE(after);
    // The adds' frames: at most one every 50 ms while they came, and the one that shows the last of them.
    const long frames = *after - *before;
    const long allowed = static_cast<long>(took / 50ms) + 3;
    EXPECT_LE(frames, allowed) << kAdds << " adds in "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                               << " ms";
    EXPECT_GE(frames, 1);
    exit_program(*program);
    const std::string list = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(list.find("burst-0.bin"), std::string::npos);
    EXPECT_NE(list.find("burst-39.bin"), std::string::npos);
}

}  // namespace
}  // namespace kzo::window::start_testing
