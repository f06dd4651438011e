/*
 * Tests the handover of a chosen theme file from a loading thread to the window. The chosen path
 * is kept as pending, the loader stores an outcome and asks for a repaint, and the window then
 * collects it; an outcome whose path is no longer the pending one is dropped. Most checks call
 * theme_file_thread directly on the test's own thread, which makes the order of events exact.
 */
#include "ui/theme/theme_load_thread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/runtime/thread.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The pending path and the stored outcome belong to the process, not to a test, so both are
// cleared before and after each use.
struct Folder {
    testing::TempDir dir;
    std::string a = (dir.path() / "a.toml").string();
    std::string b = (dir.path() / "b.toml").string();
    Folder() {
        write(a, "name = \"A\"");
        write(b, "name = \"B\"");
        set_pending_theme_path(std::nullopt);
        (void)collect_theme_load();
    }
    ~Folder() {
        set_pending_theme_path(std::nullopt);
        (void)collect_theme_load();
    }
};

TEST(ThemeLoadThread, OnlyTheLastChoiceTakesEffect) {
    Folder f;
    int repaints = 0;
    const auto repaint = [&] { ++repaints; };
    // B was chosen before A's thread finished: A's own thread drops it.
    set_pending_theme_path(f.b);
    theme_file_thread(f.a, std::nullopt, repaint);
    // The repaint is asked for even though the outcome was dropped; the three loads in this test
    // give three repaints.
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(collect_theme_load().has_value());
    EXPECT_EQ(pending_theme_path(), f.b);
    // A's outcome was stored, then B was chosen before the window collected: the window drops it.
    set_pending_theme_path(f.a);
    theme_file_thread(f.a, std::nullopt, repaint);
    set_pending_theme_path(f.b);
    EXPECT_FALSE(collect_theme_load().has_value());
    theme_file_thread(f.b, std::nullopt, repaint);
    const auto got = collect_theme_load();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->path, f.b);
    ASSERT_TRUE(got->result.has_value());
    EXPECT_EQ(got->result->theme.name, "B");
    // Collecting B's outcome ends the choice, and the outcome can be taken only once.
    EXPECT_FALSE(pending_theme_path().has_value());
    EXPECT_FALSE(collect_theme_load().has_value());
    EXPECT_EQ(repaints, 3);
}

TEST(ThemeLoadThread, PendingComparesBytes) {
    Folder f;
    // The folder must exist for "sub/../a.toml" to lead to a.toml. Even so, the path does not
    // match, because its text differs.
    fs::create_directories(f.dir.path() / "sub");
    const std::string upper = (f.dir.path() / "A.toml").string();
    const std::string doubled = (f.dir.path() / "sub" / ".." / "a.toml").string();
    for (const std::string& other : {upper, doubled, f.a + "/"}) {
        set_pending_theme_path(other);
        theme_file_thread(f.a, std::nullopt, {});
        EXPECT_FALSE(collect_theme_load().has_value()) << other;
    }
}

TEST(ThemeLoadThread, AChosenFileLoadsOnTheThemeThread) {
    Folder f;
    write(f.a, "inherits = \"nobody\"");
    // Shared with the detached thread, which may still be leaving the lock when the test goes on.
    struct Seen {
        std::mutex m;
        std::condition_variable done;
        std::optional<std::string> thread_name;
    };
    const auto seen = std::make_shared<Seen>();
    ASSERT_TRUE(choose_theme_file(f.a, std::nullopt, [seen] {
        // The name is written under the lock and is also what the wait checks, so a callback that
        // runs before the wait begins is not missed.
        const std::lock_guard lock(seen->m);
        seen->thread_name = platform::current_thread_name();
        seen->done.notify_all();
    }));
    {
        std::unique_lock lock(seen->m);
        ASSERT_TRUE(seen->done.wait_for(lock, 5s, [&] { return seen->thread_name.has_value(); }));
    }
    EXPECT_EQ(seen->thread_name, "theme");
    // A refused file still gives an outcome, carrying its error.
    const auto got = collect_theme_load();
    // The outcome is stored before the repaint is asked for, so a collect that follows the
    // callback must find it.
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->result.has_value());
    EXPECT_EQ(got->result.error(), "nobody: no such theme");
}

}  // namespace
}  // namespace kzo::ui::theme
