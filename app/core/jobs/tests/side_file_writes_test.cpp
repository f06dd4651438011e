// Resume side file rewrites handed off the owning thread to the deleter's: one waits while a run writes its
// save path (the run's own last write does not undo it), goes on once the run is gone or the writer closes,
// and a run on another path holds nothing back.
#include "app/core/jobs/side_file_writes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

constexpr const char* kOld = "https://old.example/a.zip";
constexpr const char* kNew = "https://new.example/a.zip";

void write_side(const std::filesystem::path& dest, const std::string& url) {
    engine::ResumeState state;
    state.url = url;
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(dest)));
}

std::string side_url(const std::filesystem::path& dest) {
    const auto state = engine::read_resume_state(engine::resume_file_path(dest));
    return state ? state->url : std::string("(unreadable)");
}

TEST(SideFileWrites, ARewriteWaitsUntilNoRunWritesTheSavePath) {
    struct Case {
        std::string name;
        bool same_path_written;
        std::function<void(SideFileWrites&)> release;  // what lets the rewrite go on
    } cases[] = {
        {"the run ends", true, [](SideFileWrites& w) { w.set_written({}); }},
        {"the writer closes at shutdown", true, [](SideFileWrites& w) { w.close(); }},
        {"only another path is written", false, [](SideFileWrites&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kzo::testing::TempDir dir("side-files");
        const std::filesystem::path dest = dir.path() / "a.zip", other = dir.path() / "b.zip";
        write_side(dest, kOld);
        SideFileWrites writes;
        Deleter deleter;  // joined before the writes go
        writes.set_written({c.same_path_written ? dir.path() / "." / "a.zip" : other});
        writes.submit(deleter, dest, [dest] { write_side(dest, kNew); });
        if (c.same_path_written) {
            // The ending run's last write of its own side file comes after the rewrite was asked.
            write_side(dest, kOld);
            EXPECT_EQ(side_url(dest), kOld) << "the rewrite went ahead while the run wrote the file";
        }
        c.release(writes);
        ASSERT_TRUE(
            deleter.pending()->wait_until_zero(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
        EXPECT_EQ(side_url(dest), kNew);
    }
}

}  // namespace
}  // namespace kzo::app
