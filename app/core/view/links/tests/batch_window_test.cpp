// The Batch window's rules without a window: the fresh state, the preview worked out only when an input
// changed, the mode switch's ranges, the one-letter fields and the login handed over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/view/links/batch_window.hpp"

namespace kzo::app {
namespace {

TEST(BatchWindow, AFreshStatePreviewsZeroToTenOnceTheAddressHasAStar) {
    BatchState s = batch_state(std::nullopt);
    EXPECT_EQ(s.from, "0");
    EXPECT_EQ(s.to, "10");
    EXPECT_EQ(s.size, "1");
    EXPECT_FALSE(s.letters);
    EXPECT_FALSE(s.folder_hint);
    EXPECT_TRUE(refresh_batch(s));
    EXPECT_EQ(s.outcome.reason, "Put a * in the address where the numbers or letters go");
    s.address = "http://www.example.org/img*.jpg";
    EXPECT_TRUE(refresh_batch(s));
    ASSERT_EQ(s.outcome.addresses.size(), 11u);
    EXPECT_EQ(s.outcome.addresses.front(), "http://www.example.org/img0.jpg");
    EXPECT_EQ(s.outcome.addresses.back(), "http://www.example.org/img10.jpg");
}

TEST(BatchWindow, TheSameInputsAreNotWorkedOutAgain) {
    BatchState s = batch_state("Downloads");
    EXPECT_EQ(s.folder_hint, "Downloads");
    s.address = "http://e.org/a*.bin";
    ASSERT_TRUE(refresh_batch(s));
    EXPECT_FALSE(refresh_batch(s));
    s.address = "http://e.org/a*.bin";  // typed again, the same
    EXPECT_FALSE(refresh_batch(s));
    s.login = "user";  // no input of the expansion
    EXPECT_FALSE(refresh_batch(s));
    for (auto change : std::vector<void (*)(BatchState&)>{
             [](BatchState& b) { b.size = "3"; }, [](BatchState& b) { b.to = "4"; },
             [](BatchState& b) { b.from = "2"; }, [](BatchState& b) { choose_batch_mode(b, true); },
             [](BatchState& b) { b.address = "http://e.org/b*.bin"; }}) {
        change(s);
        EXPECT_TRUE(refresh_batch(s));
        EXPECT_FALSE(refresh_batch(s));
    }
}

TEST(BatchWindow, SwitchingModesResetsTheRange) {
    struct Case {
        bool from_letters;
        bool to_letters;
        std::string from, to;  // after the switch, from "5".."7" (or "c".."f")
    };
    const std::vector<Case> cases{
        {false, true, "a", "z"}, {true, false, "0", "10"}, {false, false, "5", "7"}, {true, true, "c", "f"}};
    for (const Case& c : cases) {
        BatchState s = batch_state(std::nullopt);
        s.letters = c.from_letters;
        s.from = c.from_letters ? "c" : "5";
        s.to = c.from_letters ? "f" : "7";
        choose_batch_mode(s, c.to_letters);
        EXPECT_EQ(s.letters, c.to_letters);
        EXPECT_EQ(s.from, c.from) << c.from_letters << c.to_letters;
        EXPECT_EQ(s.to, c.to) << c.from_letters << c.to_letters;
    }
}

TEST(BatchWindow, LetterFieldsKeepOneLetterAndStepWithinTheirCase) {
    struct Kept {
        std::string typed, kept;
    };
    for (const Kept& k : std::vector<Kept>{{"7x", "x"}, {"ab", "a"}, {"", ""}, {"12", ""}, {"Qz", "Q"}})
        EXPECT_EQ(first_letter_only(k.typed), k.kept) << k.typed;
    struct Step {
        std::string from;
        int step;
        std::string to;
    };
    const std::vector<Step> steps{{"Z", 1, "Z"}, {"a", -1, "a"}, {"z", 1, "z"}, {"A", -1, "A"},
                                  {"m", 1, "n"}, {"M", -1, "L"}, {"", 1, "b"},  {"", -1, "a"}};
    for (const Step& s : steps) EXPECT_EQ(step_letter(s.from, s.step), s.to) << s.from << " " << s.step;
}

TEST(BatchWindow, TheLoginGoesOnlyWithAuthorizationTicked) {
    BatchState s = batch_state(std::nullopt);
    s.login = "ann";
    s.password = "secret";
    EXPECT_FALSE(batch_login(s));
    s.use_authorization = true;
    EXPECT_EQ(batch_login(s), (Login{"ann", "secret"}));
}

}  // namespace
}  // namespace kzo::app
