// What a caller learns before the listing: the listing's own refusal of a .torrent's bytes, without a
// session.
#include <gtest/gtest.h>

#include "torrent/session.hpp"
#include "torrent/tests/bencode_fixture.hpp"

namespace kzo::torrent {
namespace {

using testing::FileSpec;
using testing::make_torrent;
using testing::multi_file;

TEST(CheckListedTorrent, RefusesWhatTheListingRefuses) {
    struct Case {
        const char* what;
        // A std::string and not a C string, as the bytes may hold a NUL; the case with one gives
        // its length, 3, for the same reason.
        std::string bytes;
        bool refused;
    };
    // The good torrent comes along so that a check refusing everything fails too. In the clash of
    // names, "x" would have to be a file and also the folder holding "y".
    const Case cases[] = {
        {"a good torrent", make_torrent(multi_file({FileSpec({"readme.txt"})})), false},
        {"a file named ..", make_torrent(multi_file({FileSpec({"a"}), FileSpec({".."})})), true},
        {"a NUL in a name", make_torrent(multi_file({FileSpec({std::string("a\0b", 3)})})), true},
        {"a device name", make_torrent(multi_file({FileSpec({"CON"})})), true},
        {"a file and a folder of one name", make_torrent(multi_file({FileSpec({"x"}), FileSpec({"x", "y"})})),
         true},
        {"no bencode", "dnot bencode", true},
        {"an empty info section", "d4:infode", true},
    };
    for (const Case& c : cases) {
        const auto checked = check_listed_torrent(c.bytes);
        // EXPECT lets the remaining cases run after a mismatch, and the message names the case
        // with the reason given.
        EXPECT_EQ(!checked, c.refused) << c.what << ": " << (checked ? "read" : describe(checked.error()));
    }
}

}  // namespace
}  // namespace kzo::torrent
