#include "app/core/jobs/disk_workers.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/core/tests/refused_thread.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void put(const fs::path& path, std::string_view bytes) {
    ASSERT_TRUE(platform::write_text_file(path, bytes));
}

std::string contents(const fs::path& path) {
    return platform::read_file(path).value_or("<missing>");
}

void put_side(const fs::path& target) {
    engine::ResumeState state;
    state.url = "http://127.0.0.1/a.bin";
    state.dest = target;
    state.size = 10;
    state.segments = {{0, 4, 10}};
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(target)));
}

class CutShortMoveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "old");
        fs::create_directories(tmp.path() / "new");
    }
    testing::TempDir tmp;
    fs::path old_place = tmp.path() / "old" / "a.bin";
    fs::path new_place = tmp.path() / "new" / "a.bin";
};

TEST_F(CutShortMoveTest, ConfirmedNewPlaceRemovesTheOldFilesOnly) {
    put(engine::part_file_path(old_place), "abcd");
    put_side(old_place);
    put(engine::part_file_path(new_place), "abcd");
    put_side(new_place);
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), new_place);
    EXPECT_FALSE(fs::exists(engine::part_file_path(old_place)));
    EXPECT_FALSE(fs::exists(engine::resume_file_path(old_place)));
    EXPECT_EQ(contents(engine::part_file_path(new_place)), "abcd");
    EXPECT_TRUE(fs::exists(engine::resume_file_path(new_place)));
}

TEST_F(CutShortMoveTest, OnlyThePartFileArrivedSoItComesBack) {
    put_side(old_place);
    put(engine::part_file_path(new_place), "abcd");
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), old_place);
    EXPECT_EQ(contents(engine::part_file_path(old_place)), "abcd");
    EXPECT_TRUE(fs::exists(engine::resume_file_path(old_place)));
    EXPECT_FALSE(fs::exists(engine::part_file_path(new_place)));
}

TEST_F(CutShortMoveTest, UnconfirmedNewCopyNeverCostsTheOldPartFile) {
    // The side file reached the new place but holds nothing readable: the new copy is not confirmed.
    put(engine::part_file_path(old_place), "abcd");
    put_side(old_place);
    put(engine::part_file_path(new_place), "ab");
    put(engine::resume_file_path(new_place), "{ half");
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), old_place);
    EXPECT_EQ(contents(engine::part_file_path(old_place)), "abcd");
    EXPECT_TRUE(fs::exists(engine::resume_file_path(old_place)));
    EXPECT_FALSE(fs::exists(engine::part_file_path(new_place)));

    // A readable side file without its part file confirms nothing either.
    put_side(new_place);
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), old_place);
    EXPECT_EQ(contents(engine::part_file_path(old_place)), "abcd");
}

TEST_F(CutShortMoveTest, FinishedFileMoveSettles) {
    struct Case {
        const char* name;
        std::optional<std::string> old_file, new_file;
        bool at_new;
        std::optional<std::string> old_after, new_after;
    };
    const Case cases[] = {
        {"moved", std::nullopt, "whole", true, std::nullopt, "whole"},
        {"not started", "whole", std::nullopt, false, "whole", std::nullopt},
        {"copy cut short", "whole", "wh", false, "whole", std::nullopt},
        {"copied, old one left", "whole", "whole", true, std::nullopt, "whole"},
        {"same length, other bytes", "whole", "whale", false, "whole", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(old_place);
        fs::remove(new_place);
        if (c.old_file) put(old_place, *c.old_file);
        if (c.new_file) put(new_place, *c.new_file);
        EXPECT_EQ(settle_cut_short_move(old_place, new_place), c.at_new ? new_place : old_place);
        EXPECT_EQ(fs::exists(old_place) ? std::optional(contents(old_place)) : std::nullopt, c.old_after);
        EXPECT_EQ(fs::exists(new_place) ? std::optional(contents(new_place)) : std::nullopt, c.new_after);
    }
}

TEST_F(CutShortMoveTest, WorkerReportsAndWakes) {
    put(engine::part_file_path(new_place), "abcd");
    put_side(new_place);
    auto [tx, rx] = platform::make_channel<MoveFromReport>();
    std::atomic<bool> woke = false;
    OwnedThreads owner;  // joins the worker before the locals it reads go
    ASSERT_TRUE(start_cut_short_move(
        7, old_place, new_place, std::move(tx), [&] { woke = true; }, thread_starter(owner)));
    auto [status, report] = rx.recv_for(30s);
    ASSERT_EQ(status, platform::RecvStatus::Value);
    EXPECT_EQ(*report, (MoveFromReport{7, new_place, true}));
    // The sender is dropped after the wake, so a closed channel means the wake has run.
    EXPECT_EQ(rx.recv_for(30s).first, platform::RecvStatus::Disconnected);
    EXPECT_TRUE(woke);
}

TEST_F(CutShortMoveTest, NoThreadLeavesTheFilesAndSaysSo) {
    put(engine::part_file_path(new_place), "abcd");
    put_side(new_place);
    put(engine::part_file_path(old_place), "abcd");
    log::Capture capture;
    auto [tx, rx] = platform::make_channel<MoveFromReport>();
    auto started = start_cut_short_move(7, old_place, new_place, tx, {}, refusing_start());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), no_thread_left());
    EXPECT_TRUE(fs::exists(engine::part_file_path(old_place)));
    bool warned = false;
    for (const auto& r : capture.records())
        warned |= r.level == log::Level::Warn &&
                  r.message == "cut-short move: no thread to run it on: Resource temporarily unavailable";
    EXPECT_TRUE(warned);
}

TEST(DuplicateLook, SlowLookIsLoggedWithItsMilliseconds) {
    platform::FakeClock clock;
    log::Capture capture;
    auto [tx, rx] = platform::make_channel<bool>();
    OwnedThreads owner;  // joins the worker before the locals it reads go
    ASSERT_TRUE(start_duplicate_look(
        "/x/a.bin",
        [&](const fs::path& p) {
            clock.advance(1250ms);
            return p == "/x/a.bin";
        },
        tx, clock, thread_starter(owner)));
    auto [status, answer] = rx.recv_for(30s);
    ASSERT_EQ(status, platform::RecvStatus::Value);
    EXPECT_TRUE(*answer);
    bool logged = false;
    for (const auto& r : capture.records())
        logged |= r.message == "duplicate: a finished file took 1250 ms to look at, beside the window";
    EXPECT_TRUE(logged);
}

TEST(DuplicateLook, QuickLookIsNotLogged) {
    platform::FakeClock clock;
    log::Capture capture;
    auto [tx, rx] = platform::make_channel<bool>();
    OwnedThreads owner;  // joins the worker before the locals it reads go
    ASSERT_TRUE(start_duplicate_look(
        "/x/a.bin",
        [&](const fs::path&) {
            clock.advance(999ms);
            return false;
        },
        tx, clock, thread_starter(owner)));
    auto [status, answer] = rx.recv_for(30s);
    ASSERT_EQ(status, platform::RecvStatus::Value);
    EXPECT_FALSE(*answer);
    for (const auto& r : capture.records()) EXPECT_EQ(r.message.find("duplicate:"), std::string::npos);
}

TEST(FreeSpace, ShortfallKeepsAHundredAndTwentyEightMegabytesSpare) {
    constexpr std::uint64_t kGiB = 1ull << 30, kMiB = 1ull << 20;
    auto short_of = space_shortfall(10 * kGiB, 10 * kGiB + 100 * kMiB);
    ASSERT_TRUE(short_of);
    EXPECT_EQ(*short_of, (SpaceShortfall{10 * kGiB, 10 * kGiB + 100 * kMiB}));
    const std::string text = shortfall_text(*short_of);
    EXPECT_NE(text.find("there isn't enough free space there ("), std::string::npos);
    EXPECT_NE(text.find("10.00 GB"), std::string::npos);
    EXPECT_NE(text.find("10.10 GB"), std::string::npos);  // 10 GiB + 100 MiB
    EXPECT_EQ(space_shortfall(10 * kGiB, 10 * kGiB + 128 * kMiB), std::nullopt);
    EXPECT_EQ(space_shortfall(10 * kGiB, std::nullopt), std::nullopt);
    EXPECT_EQ(space_shortfall(UINT64_MAX, UINT64_MAX), std::nullopt);  // saturates, never wraps
    EXPECT_TRUE(space_shortfall(UINT64_MAX - 5, UINT64_MAX - 6));
}

// Found on the move's thread, worded where the notice or the log takes it: the sizes in the interface
// language's number format, isolated left to right; the log's in plain English.
TEST(FreeSpace, ShortfallIsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    struct Case {
        SpaceShortfall shortfall;
        const char* english;
        const char* german;
        const char* logged;
    };
    const Case cases[] = {
        {{10737418240, 10842275840},
         "there isn't enough free space there (\u206610.00 GB\u2069 needed, \u206610.10 GB\u2069 free)",
         "there isn't enough free space there (\u2066\u206610,00\u2069 GB\u2069 needed, "
         "\u2066\u206610,10\u2069 GB\u2069 free)",
         "there isn't enough free space there (10.00 GB needed, 10.10 GB free)"},
        {{2048, 512},
         "there isn't enough free space there (\u20662.00 KB\u2069 needed, \u2066512 Bytes\u2069 free)",
         "there isn't enough free space there (\u2066\u20662,00\u2069 KB\u2069 needed, "
         "\u2066\u2066512\u2069 Bytes\u2069 free)",
         "there isn't enough free space there (2.00 KB needed, 512 Bytes free)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(shortfall_text(c.shortfall), c.english);
        i18n::apply_language_choice("de");
        const std::string shown = shortfall_text(c.shortfall);
        const std::string logged = shortfall_log_text(c.shortfall);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german);
        EXPECT_EQ(logged, c.logged);
    }
}

TEST(FreeSpace, AskedOfTheNearestExistingFolder) {
    testing::TempDir tmp;
    EXPECT_EQ(free_space_shortfall(tmp.path() / "not" / "yet", 1), std::nullopt);
    EXPECT_TRUE(free_space_shortfall(tmp.path() / "not" / "yet", UINT64_MAX / 2));
}

TEST(DurableCopy, CopiesAndNeverOverwrites) {
    testing::TempDir tmp;
    put(tmp.path() / "a", "payload");
    ASSERT_TRUE(durable_copy(tmp.path() / "a", tmp.path() / "b"));
    EXPECT_EQ(contents(tmp.path() / "b"), "payload");
    put(tmp.path() / "c", "keep");
    auto again = durable_copy(tmp.path() / "a", tmp.path() / "c");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, platform::IoErrorKind::AlreadyExists);
    EXPECT_EQ(contents(tmp.path() / "c"), "keep");
    auto missing = durable_copy(tmp.path() / "none", tmp.path() / "d");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, platform::IoErrorKind::NotFound);
}

}  // namespace
}  // namespace kzo::app
