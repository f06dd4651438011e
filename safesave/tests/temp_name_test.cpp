/*
 * Pins down the names of temporary files from both sides: how a stem is cut from the target's
 * name, how the full name is put together with the process id and a counter, and which names the
 * recognizer accepts. The sides have to agree, since a name that temp_file_name makes must be
 * accepted by is_temp_file_name, and this is checked directly, also for a name whose stem was cut.
 * The tables sit on the limits of length and number range, where a small change would first show.
 */
#include "safesave/temp_name.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kzo::safesave;

namespace {

// Counts in copies of the text, not in bytes: 42 copies of a 3-byte character are 126 bytes.
std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

TEST(TempFileStem, CutsAtMost128BytesAtACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string e_acute = "\xC3\xA9";       // 2 bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // 4 bytes
    // The replacement character U+FFFD, 3 bytes long, which takes the place of bytes that are not
    // valid UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string name, stem;
    };
    // The cut drops a character that does not fit as a whole. 42 euros are 126 bytes and a 43rd
    // would end at 129, over the limit of 128; with "a" in front they end at 127. In the last row
    // one bad byte becomes 3 bytes, so 127 + 3 = 130 and the replacement is dropped. One literal
    // is split in two because a "c" straight after \xFF would be read as part of the hex escape.
    const Case cases[] = {
        {"short name", "downloads.json", "downloads.json"},
        {"300 ASCII characters", std::string(300, 'a'), std::string(128, 'a')},
        {"exactly 128 bytes", std::string(128, 'b'), std::string(128, 'b')},
        {"3-byte characters: 42 of them", repeat(euro, 100), repeat(euro, 42)},
        {"2-byte characters fill 128 exactly", repeat(e_acute, 65), repeat(e_acute, 64)},
        {"4-byte characters", repeat(grin, 40), repeat(grin, 32)},
        {"a cut that would split the 43rd euro", "a" + repeat(euro, 50), "a" + repeat(euro, 42)},
        {"a byte that is not UTF-8",
         "ab\xFF"
         "c",
         "ab" + fffd + "c"},
        {"a sequence cut short counts once", "x\xE2\x82", "x" + fffd},
        {"replacements count in the cut", std::string(127, 'c') + "\xFF", std::string(127, 'c')},
    };
    for (const auto& c : cases) {
        std::string stem = temp_file_stem(c.name);
        EXPECT_EQ(stem, c.stem) << c.what;
        EXPECT_LE(stem.size(), kMaxStemBytes) << c.what;
    }
}

TEST(TempFileName, HasTheFormAndNeverRepeats) {
    std::string first = temp_file_name("downloads.json");
    std::string second = temp_file_name("downloads.json");
    std::string prefix = ".downloads.json." + std::to_string(::getpid()) + "-";
    ASSERT_TRUE(first.starts_with(prefix)) << first;
    ASSERT_TRUE(first.ends_with(".plimb_tmp")) << first;
    std::uint64_t n = std::stoull(first.substr(prefix.size()));
    // The counter is shared by the whole process and goes up by one per name, so the exact
    // successor is expected as long as no other call comes in between.
    EXPECT_EQ(second, prefix + std::to_string(n + 1) + ".plimb_tmp");
    EXPECT_TRUE(is_temp_file_name(first));
    // The 300 letters are cut to a stem of 128, the longest the recognizer accepts.
    EXPECT_TRUE(is_temp_file_name(temp_file_name(std::string(300, 'z'))));

    // Many threads at once still never share a name.
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread gathers its names on its own and takes the lock once at the end; locking
            // around each call would put the calls in line and hide a race in the counter.
            std::vector<std::string> mine;
            for (int i = 0; i < 1000; ++i) mine.push_back(temp_file_name("x"));
            std::lock_guard lock(mutex);
            names.insert(mine.begin(), mine.end());
        });
    for (auto& t : threads) t.join();
    // 8 threads with 1000 names each. A repeated name would be stored once and make the set
    // smaller.
    EXPECT_EQ(names.size(), 8000u);
}

TEST(IsTempFileName, Table) {
    struct Case {
        std::string name;
        bool leftover;
    };
    // The accepted form is a dot, a stem, a dot, the process id, a dash, the counter and the
    // ending. In "..12-0.plimb_tmp" the second dot separates an empty stem from the numbers, while
    // ".12-0.plimb_tmp" has a leading dot and no separator. Numbers must be written as
    // std::to_string writes them, so a sign, a leading zero or a hex prefix is refused, though a
    // plain 0 is fine. The limits are 2^32 - 1 for the process id and 2^64 - 1 for the counter.
    const Case cases[] = {
        {".a.b.12-0.plimb_tmp", true},  // stem "a.b": split at the last dot
        {".downloads.json.4120-0.plimb_tmp", true},
        {"..12-0.plimb_tmp", true},  // empty stem
        {".a.0-0.plimb_tmp", true},
        {".a.4294967295-18446744073709551615.plimb_tmp", true},  // largest process id and counter
        {"." + std::string(128, 's') + ".1-2.plimb_tmp", true},
        {".\xE2\x82\xAC.1-2.plimb_tmp", true},
        {".a.012-0.plimb_tmp", false},   // leading zero in the process id
        {".a.12-00.plimb_tmp", false},   // leading zero in the counter
        {".a.12-.plimb_tmp", false},     // empty counter
        {".a.-3.plimb_tmp", false},      // empty process id
        {".a.12.plimb_tmp", false},      // no dash
        {".a.12-0-1.plimb_tmp", false},  // the counter would hold a dash
        {".a.+12-0.plimb_tmp", false},
        {".a.12-0x1.plimb_tmp", false},
        {".a.4294967296-0.plimb_tmp", false},                     // process id above 32 bits
        {".a.1-18446744073709551616.plimb_tmp", false},           // counter above 64 bits
        {".12-0.plimb_tmp", false},                               // no dot before the numbers
        {"." + std::string(129, 's') + ".1-2.plimb_tmp", false},  // stem too long
        {"a.12-0.plimb_tmp", false},                              // no leading dot
        {".a.12-0.plimb_tmp.bak", false},
        {".a.12-0.plimb_TMP", false},
        {".plimb_tmp", false},
        {"..plimb_tmp", false},
        {".\xFF.1-2.plimb_tmp", false},  // not UTF-8
        {"", false},
    };
    // PrintToString puts the name in quotes and escapes odd bytes, so the empty and the non-UTF-8
    // rows can be recognized in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(is_temp_file_name(c.name), c.leftover) << ::testing::PrintToString(c.name);
}
