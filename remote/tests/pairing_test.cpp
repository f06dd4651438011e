#include "remote/pairing.hpp"

#include <gtest/gtest.h>

#include "remote/routes.hpp"

namespace kzo::remote {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const SteadyTime kStart = SteadyTime{} + std::chrono::hours(1);

TEST(Pairing, CodesAreEightDigitsWithLeadingZeros) {
    EXPECT_EQ(code_of(12345), "00012345");
    EXPECT_EQ(code_of(100000000ULL * 7 + 99), "00000099");
    PairingState state;
    make_pairing_code(state, kStart, 42);
    ASSERT_TRUE(read_pairing_state(state, kStart).code);
    EXPECT_EQ(read_pairing_state(state, kStart + seconds(599)).code->first, "00000042");
    // Valid while now < expires: gone at the same instant pairing refuses it.
    EXPECT_FALSE(read_pairing_state(state, kStart + seconds(600)).code);
    EXPECT_EQ(try_pairing_code(state, "10.0.0.9", "00000042", kStart + seconds(600)).verdict,
              Verdict::NoCode);
}

struct Step {
    int at_ms;
    std::string address;
    std::string code;
    Verdict verdict;
    unsigned left = 0;
};

void run(PairingState& state, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        Attempt a = try_pairing_code(state, s.address, s.code, kStart + milliseconds(s.at_ms));
        EXPECT_EQ(a.verdict, s.verdict) << s.at_ms << " " << s.address << " " << s.code;
        EXPECT_EQ(a.left, s.left) << s.at_ms << " " << s.address;
    }
}

TEST(Pairing, EdgeCases) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
    } cases[] = {
        {"groups, dashes and letters are dropped", {{0, "a", "1234 5678", Verdict::Right}}},
        {"dashes", {{0, "a", "12-34-56-78", Verdict::Right}}},
        {"letters", {{0, "a", "12x34y56z78", Verdict::Right}}},
        {"nine digits", {{0, "a", "123456789", Verdict::Wrong, 4}}},
        {"seven digits", {{0, "a", "1234567", Verdict::Wrong, 4}}},
        {"0, 0.6 and 1.1 seconds",
         {{0, "a", "0", Verdict::Wrong, 4},
          {600, "a", "0", Verdict::TooSoon},
          {1100, "a", "0", Verdict::Wrong, 3}}},
        {"five wrong, then even the right code fails; another address pairs",
         {{0, "a", "0", Verdict::Wrong, 4},
          {1000, "a", "0", Verdict::Wrong, 3},
          {2000, "a", "0", Verdict::Wrong, 2},
          {3000, "a", "0", Verdict::Wrong, 1},
          {4000, "a", "0", Verdict::Wrong, 0},
          {5000, "a", "12345678", Verdict::Wrong, 0},
          {5000, "b", "12345678", Verdict::Right}}},
        {"a second phone with the same code",
         {{0, "a", "12345678", Verdict::Right}, {0, "b", "12345678", Verdict::NoCode}}},
        {"after 600 s",
         {{600000, "a", "12345678", Verdict::NoCode}, {601000, "a", "12345678", Verdict::NoCode}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairingState state;
        make_pairing_code(state, kStart, 12345678);
        run(state, c.steps);
    }
}

TEST(Pairing, TwentyWrongCodesWithdrawTheCode) {
    PairingState state;
    make_pairing_code(state, kStart, 12345678);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(try_pairing_code(state, "p" + std::to_string(i / 4), "0", kStart + seconds(i)).verdict,
                  Verdict::Wrong);
    Attempt twentieth = try_pairing_code(state, "p9", "0", kStart + seconds(30));
    EXPECT_EQ(twentieth.verdict, Verdict::Wrong);
    EXPECT_EQ(twentieth.left, 4u);
    EXPECT_EQ(try_pairing_code(state, "q", "12345678", kStart + seconds(31)).verdict, Verdict::NoCode);
}

TEST(Pairing, AddressTableIsBounded) {
    PairingState state;
    make_pairing_code(state, kStart, 12345678);
    for (int i = 0; i < 256; ++i)
        try_pairing_code(state, "10.0.1." + std::to_string(i), "0", kStart + milliseconds(i));
    EXPECT_EQ(try_pairing_code(state, "10.0.2.1", "0", kStart + milliseconds(500)).verdict, Verdict::TooSoon);
    // Once the oldest is a second old it makes room.
    EXPECT_NE(try_pairing_code(state, "10.0.2.1", "0", kStart + milliseconds(1000)).verdict,
              Verdict::TooSoon);
}

TEST(Pairing, NewCodeResetsCountersAndName) {
    PairingState state;
    make_pairing_code(state, kStart, 1);
    try_pairing_code(state, "a", "0", kStart);
    state.paired = "phone";
    make_pairing_code(state, kStart + seconds(2), 2);
    EXPECT_EQ(state.pending->wrong, 0);
    EXPECT_FALSE(read_pairing_state(state, kStart + seconds(2)).paired);
    EXPECT_EQ(try_pairing_code(state, "a", "00000001", kStart + seconds(3)).verdict, Verdict::Wrong);
}

TEST(Pairing, NamesAndTokens) {
    EXPECT_EQ(clean_device_name(std::string(50, 'x')), std::string(40, 'x'));
    EXPECT_EQ(clean_device_name("  Pixel  "), "Pixel");
    EXPECT_EQ(clean_device_name("Pix\tel"), "Pixel");
    EXPECT_EQ(clean_device_name("   "), "?");
    EXPECT_EQ(clean_device_name("\x01\x02"), "?");
    EXPECT_EQ(clean_device_name(""), "?");
    struct Case {
        std::optional<std::string_view> header;
        bool accepted;
    } cases[] = {{"Bearer abc", true},         {"Bearer    ", false}, {"bearer abc", false},
                 {"Bearerabc", false},         {std::nullopt, false}, {"Bearer a\tb", true},
                 {"Bearer caf\xc3\xa9", false}};
    for (const Case& c : cases)
        EXPECT_EQ(bearer_token(c.header).has_value(), c.accepted) << c.header.value_or("-");
    EXPECT_TRUE(bearer_token("Bearer " + std::string(128, 'a')));
    EXPECT_FALSE(bearer_token("Bearer " + std::string(129, 'a')));
    EXPECT_TRUE(is_json_media_type("application/json; charset=utf-8"));
    EXPECT_TRUE(is_json_media_type("application/merge-patch+json"));
    EXPECT_FALSE(is_json_media_type("text/plain"));
    EXPECT_FALSE(is_json_media_type("application/+json"));
}

}  // namespace
}  // namespace kzo::remote
