/*
 * Feeds damaged torrents, magnet links, saved lists and plain random bytes to the parsers through
 * fuzz::exercise, which gives nothing to check: that part passes by the process still running
 * afterwards. Two tests edit seed texts at random places, and the saved-list one also compares
 * what was read with what comes back after writing it out. The last test probes the nesting limit
 * from both sides, then with far deeper input. The random generators start from constants, so a
 * failing input turns up again on the next run.
 */
#include <gtest/gtest.h>

#include <random>

#include "torrent/fuzz/exercise.hpp"
#include "torrent/saved_list.hpp"
#include "torrent/tests/bencode_fixture.hpp"

namespace kzo::torrent {
namespace {

using testing::bdict;
using testing::blist;
using testing::bstr;
using testing::bstrings;

// Damaged torrents and random bytes, from a fixed seed so a failure repeats: flipped, cut, repeated and
// inserted bytes around real structure.
TEST(TorrentFuzz, DamagedInputsGiveErrorsNotCrashes) {
    testing::TorrentSpec multi;
    multi.multi = true;
    multi.files = {{{"a", "b.txt"}, 40000}, {{".pad", "1"}, 100, "p"}, {{"c"}, 7}};
    multi.top = {{"announce", bstr("http://t.example.org/a")},
                 {"announce-list", blist({bstrings({"udp://u.example.org:1/a", "http://10.0.0.1/"})})}};
    const std::vector<std::string> seeds = {
        testing::make_torrent(multi),
        testing::make_torrent({}),
        "magnet:?xt=urn:btih:abcdefghijklmnopqrstuvwxyz234567&dn=x&tr=http%3A%2F%2Fa.example.org%2F",
        bdict(
            {{"info", bdict({{"files", blist({bdict({{"length", "i-1e"}, {"path", bstrings({"x"})}})})}})}}),
        std::string(200, 'l') + std::string(200, 'e'),
    };
    std::mt19937 random(20261227);
    std::size_t runs = 0;
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 3000; ++round) {
            std::string data = seed;
            // One to six edits, each applied to the result of the one before. A cut at position 0
            // empties the string and ends them, since the modulo below needs a size above zero.
            const int edits = 1 + static_cast<int>(random() % 6);
            for (int e = 0; e < edits && !data.empty(); ++e) {
                const std::size_t at = random() % data.size();
                switch (random() % 4) {
                    case 0:
                        data[at] = static_cast<char>(random());
                        break;
                    case 1:
                        data.resize(at);
                        break;
                    case 2:
                        // substr returns a copy of at most 31 bytes, so the insert does not read
                        // from the string it is changing; the stretch then stands twice in a row.
                        data.insert(at, data.substr(at, random() % 32));
                        break;
                    default:
                        // Sixteen characters that carry bencode's structure, so lengths and
                        // nesting go wrong more often than with arbitrary bytes.
                        data.insert(at, 1, "dleie:0123456789"[random() % 16]);
                        break;
                }
            }
            fuzz::exercise(data);
            ++runs;
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::string data(random() % 300, '\0');
        for (char& c : data) c = static_cast<char>(random());
        fuzz::exercise(data);
        ++runs;
    }
    EXPECT_EQ(runs, seeds.size() * 3000 + 2000);
}

// The saved list's reader on damaged lists: no crash, and whatever it keeps is written back and read again
// unchanged.
TEST(TorrentFuzz, DamagedSavedListsReadBackWhatTheyKeep) {
    const std::string hash(40, 'a');
    const std::string seed =
        "{\"torrents\":{\"x\":{\"info_hash\":\"" + hash +
        "\",\"is_paused\":true,\"only_files\":[0,2],\"output_folder\":\"/d\",\"trackers\":"
        "[\"http://t.example.org/a\",3]},\"y\":{\"info_hash\":\"" +
        std::string(40, 'B') + "\"}}}";
    std::mt19937 random(20261228);
    std::size_t kept = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string data = seed;
        for (int e = 1 + static_cast<int>(random() % 4); e > 0 && !data.empty(); --e) {
            const std::size_t at = random() % data.size();
            switch (random() % 3) {
                case 0:
                    // Twelve characters are written out; index 12 is the literal's terminating
                    // zero, so a NUL byte is tried too.
                    data[at] = "{}[]\",:0a\\tn"[random() % 13];
                    break;
                case 1:
                    data.erase(at, 1 + random() % 8);
                    break;
                default:
                    data.insert(at, data.substr(at, random() % 16));
                    break;
            }
        }
        fuzz::exercise(data);
        const SavedListText read = parse_saved_list(data);
        // A list reported as damaged has no promise to keep; the comparison is for lists that were
        // still read.
        if (read.damage) continue;
        kept += read.list.size();
        const SavedListText again = parse_saved_list(saved_list_json(read.list));
        ASSERT_FALSE(again.damage) << data;
        EXPECT_EQ(again.list, read.list) << data;
        EXPECT_EQ(again.dropped, 0u) << data;
    }
    // Without this, the test would also pass if every damaged list were refused and nothing was
    // ever compared.
    EXPECT_GT(kept, 0u);
}

TEST(TorrentFuzz, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 128 levels below the value are read; 129 are not.
    auto nested = [](int levels) {
        // The value of "x" is itself a list, hence the one extra: nested(128) writes 129 lists,
        // the value and 128 levels below it.
        return "d1:x" + std::string(levels + 1, 'l') + std::string(levels + 1, 'e') + "e";
    };
    EXPECT_TRUE(read_top_dictionary(nested(128)));
    EXPECT_FALSE(read_top_dictionary(nested(129)));
    // 1048576 lists opened and none closed.
    fuzz::exercise(std::string(1 << 20, 'l'));
}

}  // namespace
}  // namespace kzo::torrent
