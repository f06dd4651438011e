/*
 * Follows a chosen font file from the start of its check to the collected result, mostly with the
 * check's thread replaced by a hook. A check publishes its result in shared state, collecting
 * takes it out, and a newer choice voids the older one's result. That state outlives a test, so
 * each test clears the pending path at its end, and the hook where it set one.
 */
#include "ui/theme/fonts/font_choice.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime/log.hpp"
#include "ui/theme/fonts/font_files.hpp"
#include "ui/theme/fonts/tests/font_fixtures.hpp"

namespace kzo::ui::fonts {
namespace {

using testing::check_font;

// Keeps the started checks so a test runs them when and in the order it wants.
class HeldChecks {
  public:
    HeldChecks() {
        // True tells the caller that a thread was started, though the body only runs when the test
        // calls run().
        set_font_check_starter([this](std::function<void()> body) {
            bodies_.push_back(std::move(body));
            return true;
        });
    }
    ~HeldChecks() {
        // The hook points to this object, so it goes before the object does. A result left
        // uncollected is then taken, so that it can't turn up in the next test.
        set_font_check_starter({});
        set_pending_font_path(std::nullopt);
        (void)collect_font_check();
    }
    void run(std::size_t i) { bodies_.at(i)(); }
    std::size_t started() const { return bodies_.size(); }

  private:
    std::vector<std::function<void()>> bodies_;
};

TEST(FontChoice, OfTwoQuickChoicesOnlyTheLastCanBecomeTheFont) {
    const auto a = check_font("good.ttf"), b = check_font("edge-point.ttf");
    // In the first round A's result is already waiting when B is chosen; in the second A ends only
    // after B's choice. Neither may leave a result.
    for (const bool a_first : {true, false}) {
        HeldChecks held;
        ASSERT_TRUE(start_font_check({a, 3}, true, true, std::nullopt));
        if (a_first) held.run(0);
        ASSERT_TRUE(start_font_check({b, 4}, true, true, std::nullopt));
        if (!a_first) held.run(0);
        EXPECT_FALSE(collect_font_check()) << "A's result must not survive B's choice";
        held.run(1);
        auto result = collect_font_check();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->path, b);
        EXPECT_EQ(result->option, 4);
        EXPECT_TRUE(result->data.has_value());
        EXPECT_FALSE(collect_font_check()) << "a result is taken once";
        // Taking the result does not clear the pending path, which still names B.
        EXPECT_EQ(pending_font_path()->path, b);
    }
}

TEST(FontChoice, FailuresArePublishedWithoutDataAndLoggedOnce) {
    for (const bool report : {true, false}) {
        HeldChecks held;
        const auto bad = check_font("far-point.ttf");
        log::Capture capture;
        ASSERT_TRUE(start_font_check({bad, 0}, report, true, std::nullopt));
        held.run(0);
        auto result = collect_font_check();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->data.has_value());
        // The flag only travels with the result; the log line is the same for both values.
        EXPECT_EQ(result->report, report);
        EXPECT_EQ(capture.text(),
                  "fonts: " + bad.string() +
                      " is not a font the interface's text renderer can draw with, passed over\n");
    }
}

TEST(FontChoice, SameFileUnforcedEndsAtOnceAndAGoodFileRemembersItsFace) {
    HeldChecks held;
    const auto ttc = check_font("bold-first.ttc");
    // With both flags off and the path equal to the last argument no check is started; with both
    // on the same file is checked again.
    EXPECT_FALSE(start_font_check({ttc, 0}, false, false, ttc));
    EXPECT_EQ(held.started(), 0u);
    ASSERT_TRUE(start_font_check({ttc, 0}, true, true, ttc));
    held.run(0);
    // The check keeps the face it settled on under the file's path; 0 would be the bold face.
    EXPECT_EQ(remembered_face_index(ttc), 1u);
}

TEST(FontChoice, AThreadThatCannotStartLeavesNothingToCollect) {
    set_font_check_starter([](std::function<void()>) { return false; });
    EXPECT_FALSE(start_font_check({check_font("good.ttf"), 0}, true, true, std::nullopt));
    EXPECT_FALSE(collect_font_check());
    set_font_check_starter({});
    set_pending_font_path(std::nullopt);
}

TEST(FontChoice, TheRealThreadDeliversItsResult) {
    const auto good = check_font("good.ttf");
    ASSERT_TRUE(start_font_check({good, 1}, true, true, std::nullopt));
    std::optional<FontCheckResult> result;
    // Waits at most about 5 seconds, 500 rounds of 10 ms, and stops at the first result, as a
    // further call would replace it with an empty one.
    for (int i = 0; i < 500 && !result; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = collect_font_check();
    }
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->data.has_value());
    set_pending_font_path(std::nullopt);
}

}  // namespace
}  // namespace kzo::ui::fonts
