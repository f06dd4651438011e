/*
 * Covers a downloaded list of public trackers from its text to the cached file. A try is first
 * stamped with note_public_list_try, then take_public_list stores the result, provided the address
 * is still the cache's source and the text gives at least one tracker. public_list_due works from
 * the two stamps this leaves behind. Times are passed in as numbers and list texts are literals,
 * so nothing here waits or downloads.
 */
#include "torrent/public_trackers.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::torrent {
namespace {

const std::string kList = "https://lists.example.org/trackers.txt";

// Lines are trimmed before repeats are dropped, so the first two URLs count as one, while
// "A.example.org" stays because the comparison heeds case. Local addresses and the line with a bad
// byte go, and the order of the rest is kept.
TEST(PublicTrackerLines, TrimRepeatsLimitsAndRefusals) {
    // The prefix has 21 characters, and 21 + 491 = 512, the longest line kept; the copy with one
    // more "p" is dropped.
    const std::string at_limit = "http://t.example.org/" + std::string(491, 'p');
    ASSERT_EQ(at_limit.size(), 512u);
    const std::string body =
        "# a comment\n"
        "  udp://a.example.org:1337/announce \r\n"
        "udp://a.example.org:1337/announce\n"
        "udp://A.example.org:1337/announce\n"
        "http://192.168.1.1/announce\n"
        "http://localhost/announce\n"
        "\n" +
        at_limit + "\n" + at_limit + "p\n" + "bad\xff line\n";
    EXPECT_EQ(parse_public_tracker_lines(body),
              (std::vector<std::string>{"udp://a.example.org:1337/announce",
                                        "udp://A.example.org:1337/announce", at_limit}));
    std::string many;
    for (int i = 0; i < 300; ++i) many += "http://t" + std::to_string(i) + ".example.org/a\n";
    const auto kept = parse_public_tracker_lines(many);
    // Of 300 distinct lines the first 200 stay, numbered 0 to 199.
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.back(), "http://t199.example.org/a");
}

// After a try that brought nothing (tried later than fetched) the next is due in 3600 seconds:
// 1000 + 3600 = 4600. After a success the wait is 86400 seconds, to 87400. Another address is due
// at once, but white space around the same one does not count as a change.
TEST(PublicTrackerCache, TheDueRule) {
    struct Case {
        std::uint64_t tried, fetched, now;
        std::string address;
        bool due;
    };
    // Stamps more than a day ahead of now make the list due, or a clock set back would block it
    // for long. In the UINT64_MAX case, stamp plus wait would wrap to a small number, so a plain
    // sum gives the wrong answer.
    const std::vector<Case> cases = {
        {1000, 900, 4599, kList, false},
        {1000, 900, 4600, kList, true},
        {1000, 1000, 87399, kList, false},
        {1000, 1000, 87400, kList, true},
        {1000, 1000, 5000, " " + kList + " ", false},
        {1000, 1000, 5000, "https://other.example.org/", true},
        {200000 + 86401, 200000 + 86401, 200000, kList, true},  // the clock went back by more than a day
        {200000 + 86400, 200000 + 86400, 200000, kList, false},
        {UINT64_MAX, UINT64_MAX, 5, kList, true},
    };
    for (const Case& c : cases) {
        PublicTrackerCache cache{kList, {}, c.tried, c.fetched};
        EXPECT_EQ(public_list_due(cache, c.address, c.now), c.due)
            << c.tried << " " << c.fetched << " " << c.now;
    }
}

TEST(PublicTrackerCache, AFetchThatGivesNothingKeepsTheOldList) {
    PublicTrackerCache cache;
    EXPECT_TRUE(public_trackers_for(cache, kList).empty());
    // Trims the address and stamps the try before any result is known; fetched stays 0 until a
    // list is taken.
    note_public_list_try(cache, " " + kList, 100);
    EXPECT_EQ(cache, (PublicTrackerCache{kList, {}, 100, 0}));
    EXPECT_EQ(take_public_list(cache, kList, "http://a.example.org/announce\n", 110), 1u);
    EXPECT_EQ(public_trackers_for(cache, kList), (std::vector<std::string>{"http://a.example.org/announce"}));

    note_public_list_try(cache, kList, 200);
    // A comment and a private address leave no tracker, so the old list and its fetched stamp of
    // 110 stay. With tried at 200, the shorter wait applies.
    EXPECT_FALSE(take_public_list(cache, kList, "# only comments\nhttp://10.0.0.1/a\n", 210));
    EXPECT_EQ(cache, (PublicTrackerCache{kList, {"http://a.example.org/announce"}, 200, 110}));

    // The setting changed while the download ran.
    EXPECT_FALSE(take_public_list(cache, "https://other.example.org/", "http://b.example.org/a", 220));
    EXPECT_TRUE(public_trackers_for(cache, "https://other.example.org/").empty());
    // Noting a try for a new address drops the old list and sets fetched back to 0, so trackers of
    // one source are not offered for another.
    note_public_list_try(cache, "https://other.example.org/", 230);
    EXPECT_EQ(cache, (PublicTrackerCache{"https://other.example.org/", {}, 230, 0}));
}

TEST(PublicTrackerCache, TheFileRoundTripsAndBadValuesReadAsZero) {
    kzo::testing::TempDir dir;
    const auto folder = dir.path() / "torrents";
    EXPECT_EQ(read_public_trackers(folder), PublicTrackerCache{});
    const PublicTrackerCache cache{kList, {"http://a.example.org/announce", "udp://b.example.org:1/a"}, 5, 4};
    // Nothing above created the folder, so the write has to cope with its absence.
    ASSERT_TRUE(write_public_trackers(cache, folder));
    // Compares the whole text: keys in alphabetical order, two spaces of indent and no line break
    // at the end.
    EXPECT_EQ(platform::read_file(folder / "public-trackers.json").value_or(""),
              "{\n  \"fetched\": 4,\n  \"source\": \"" + kList +
                  "\",\n  \"tried\": 5,\n  \"trackers\": [\n    \"http://a.example.org/announce\",\n"
                  "    \"udp://b.example.org:1/a\"\n  ]\n}");
    EXPECT_EQ(read_public_trackers(folder), cache);

    ASSERT_TRUE(write_public_trackers(PublicTrackerCache{kList, {}, 0, 0}, folder));
    EXPECT_NE(platform::read_file(folder / "public-trackers.json").value_or("").find("\"trackers\": []"),
              std::string::npos);

    // Each value of the wrong type falls back on its own: source to "", the negative and the
    // fractional time to 0, and the number in the list is skipped. The 301 strings that remain are
    // cut to 200.
    std::string hand =
        "{\"source\": 7, \"tried\": -5, \"fetched\": 1.5, \"trackers\": [1, \"http://c.example.org/a\"";
    for (int i = 0; i < 300; ++i) hand += ", \"http://t" + std::to_string(i) + ".example.org/a\"";
    hand += "]}";
    ASSERT_TRUE(platform::write_text_file(folder / "public-trackers.json", hand));
    const PublicTrackerCache read = read_public_trackers(folder);
    EXPECT_EQ(read.source, "");
    EXPECT_EQ(read.tried, 0u);
    EXPECT_EQ(read.fetched, 0u);
    ASSERT_EQ(read.trackers.size(), 200u);
    EXPECT_EQ(read.trackers.front(), "http://c.example.org/a");
    // Text that is no JSON reads as an empty cache, not as an error.
    ASSERT_TRUE(platform::write_text_file(folder / "public-trackers.json", "not json"));
    EXPECT_EQ(read_public_trackers(folder), PublicTrackerCache{});
}

}  // namespace
}  // namespace kzo::torrent
