/*
 * Holds fixed which names a torrent may carry, at three levels: one name through check_file_name,
 * one path through check_torrent_path, and a whole torrent through check_torrent_files. The
 * torrents are described by a TorrentSpec, encoded by make_torrent and read back from the bytes,
 * so decoding is under test too. The larger tests are tables run by a loop, and they compare the
 * exact refusal, so the order in which the rules are tried counts as behaviour. The last test goes
 * on to checked_torrent and content_files to see the names after decoding.
 */
#include "torrent/names.hpp"

#include <gtest/gtest.h>

#include "torrent/tests/bencode_fixture.hpp"

namespace kzo::torrent {
namespace {

using testing::FileSpec;
using testing::make_torrent;
using testing::TorrentSpec;

// A name that breaks several rules reports the first in a fixed order: ".." also ends in a dot yet
// gives kBadDotName, and "a:." ends in a dot yet gives kWindowsCharacter. Reordering the checks
// changes the reason even where the name stays refused.
TEST(CheckFileName, EachRuleAndItsOrder) {
    struct Case {
        std::string name;
        // The rule that must refuse the name; nullopt where the name must pass.
        std::optional<std::string_view> why;
    };
    // The device cases turn on the stem, which is the text before the first dot with trailing
    // white space removed and case ignored: "nul.tar.gz" gives "nul" and "CON .txt" gives "CON".
    // The whole stem has to match, so "COM10" and "CONSOLE" pass. The superscript digits one and
    // three count as port digits, the superscript four does not.
    const std::vector<Case> cases = {
        {"", kBadDotName},
        {".", kBadDotName},
        {"..", kBadDotName},
        {"a/b", kSeparatorInName},
        {"a\\b", kSeparatorInName},
        {"a\x01", kSeparatorInName},
        {"a\u0085b", kSeparatorInName},  // a C1 control
        {"a\x7f", kSeparatorInName},
        {"a:b", kWindowsCharacter},
        {"a?", kWindowsCharacter},
        {"a:.", kWindowsCharacter},   // the seven characters before the ending
        {"a:b/c", kSeparatorInName},  // separators before the seven characters
        {"a.", kDotOrSpaceAtEnd},
        {"a ", kDotOrSpaceAtEnd},
        {"a\u00a0", std::nullopt},  // other white space at the end is fine
        {"con", kDeviceName},
        {"Con.txt", kDeviceName},
        {"CON .txt", kDeviceName},
        {"nul.tar.gz", kDeviceName},
        {"CONIN$", kDeviceName},
        {"conout$.log", kDeviceName},
        {"CON\u00a0", kDeviceName},  // the stem's trailing white space goes
        {"COM\u00b9", kDeviceName},
        {"lpt\u00b3.x", kDeviceName},
        {"COM0", kDeviceName},
        {"LPT0", kDeviceName},
        {"COM\u2074", std::nullopt},
        {"COM10", std::nullopt},
        {"CONSOLE", std::nullopt},
        {"NULL", std::nullopt},
        {"\uff23\uff2f\uff2e", std::nullopt},  // full-width letters
        {"readme.txt", std::nullopt},
        {"日本語", std::nullopt},
        {"a\xff\xfe", std::nullopt},  // bytes that are no UTF-8 read as U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(check_file_name(c.name), c.why) << c.name;
}

// Both slashes split a path, and a part that is empty, as in "a//b" or after the slash of "a/", is
// refused like a dot name. Rooted paths fall under the same reason, so "C:x" gives kBadDotName and
// not kWindowsCharacter. These refusals quote the path as given, while one found in a later check
// quotes the parts joined by "/": "a\\b\\NUL" is reported as "a/b/NUL".
TEST(CheckTorrentPath, SeparatorsRootsAndTheReportedPath) {
    struct Case {
        std::string path;
        // The path to be reported and the reason; nullopt where the path is accepted.
        std::optional<UnsafeName> refusal;
    };
    const std::vector<Case> cases = {
        {"a\\b\\c", std::nullopt},
        {"a/b/c", std::nullopt},
        {"a//b", UnsafeName{"a//b", std::string(kBadDotName)}},
        {"a/", UnsafeName{"a/", std::string(kBadDotName)}},
        {"a/./b", UnsafeName{"a/./b", std::string(kBadDotName)}},
        {"a/../b", UnsafeName{"a/../b", std::string(kBadDotName)}},
        {"a\\..\\b", UnsafeName{"a\\..\\b", std::string(kBadDotName)}},  // as given
        {"C:x", UnsafeName{"C:x", std::string(kBadDotName)}},
        {"\\x", UnsafeName{"\\x", std::string(kBadDotName)}},
        {"C:\\x", UnsafeName{"C:\\x", std::string(kBadDotName)}},
        {"\\\\server\\share\\x", UnsafeName{"\\\\server\\share\\x", std::string(kBadDotName)}},
        {"a\\b\\NUL", UnsafeName{"a/b/NUL", std::string(kDeviceName)}},
        {"a\\b?\\c", UnsafeName{"a/b?/c", std::string(kWindowsCharacter)}},
    };
    for (const Case& c : cases) {
        auto result = check_torrent_path(c.path);
        if (!c.refusal) {
            EXPECT_TRUE(result) << c.path;
            continue;
        }
        ASSERT_FALSE(result) << c.path;
        // Wrapping the expected value in a TorrentError makes the kind of error count as well as
        // the path and the reason.
        EXPECT_EQ(result.error(), TorrentError(*c.refusal)) << c.path;
    }
}

std::expected<void, TorrentError> check(const TorrentSpec& spec) {
    return check_torrent_files(make_torrent(spec));
}

// The file that comes later in the list is the one blamed. With "A/b" first the file "a" is
// refused, and with "a" first it is "A/b". Folders take part in the clashes like files, and case
// is folded for both.
TEST(CheckTorrentFiles, ClashesFollowFileOrder) {
    struct Case {
        const char* what;
        // The parts of each path, then optionally a length and the attribute text, in which "p"
        // marks a padding file.
        std::vector<FileSpec> files;
        std::optional<UnsafeName> refusal;
    };
    const std::vector<Case> cases = {
        {"a folder, then a file of its name",
         {{{"A", "b"}}, {{"a"}}},
         UnsafeName{"a", std::string(kFileAndFolder)}},
        {"a file, then a folder of its name",
         {{{"a"}}, {{"A", "b"}}},
         UnsafeName{"A/b", std::string(kFileAndFolder)}},
        {"names that differ by case",
         {{{"Readme"}}, {{"README"}}},
         UnsafeName{"README", std::string(kCaseTwins)}},
        {"a final capital sigma folds to a final sigma",
         {{{"ΟΔΟΣ"}}, {{"οδος"}}},
         UnsafeName{"οδος", std::string(kCaseTwins)}},
        {"not to a medial one", {{{"ΟΔΟΣ"}}, {{"οδοσ"}}}, std::nullopt},
        {"the first bad part names the whole path",
         {{{"ok"}}, {{"dir", "CON.txt"}}},
         UnsafeName{"dir/CON.txt", std::string(kDeviceName)}},
        {"a padding file's name does not count", {{{"a"}}, {{".pad", "NUL"}, 5, "p"}, {{"b"}}}, std::nullopt},
        {"a padding file takes no part in clashes", {{{"a"}}, {{"A"}, 3, "p"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = check(testing::multi_file(c.files));
        if (!c.refusal) {
            EXPECT_TRUE(result) << c.what << ": " << (result ? "" : describe(result.error()));
            continue;
        }
        // Stops the test here, because reading error() from an expected that holds a value is
        // undefined.
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), TorrentError(*c.refusal)) << c.what << ": " << describe(result.error());
    }
}

// Layout faults give BadPieces, broken rules of the info dictionary give InfoRefused with the
// rule, and bytes without a usable info dictionary give NotATorrent.
TEST(CheckTorrentFiles, LayoutEngineRulesAndDecoding) {
    struct Case {
        const char* what;
        TorrentSpec spec;
        TorrentError error;
        // The exact sentence describe must give; left empty, the text is not compared.
        std::string logged = {};
    };
    TorrentSpec zero_piece;
    zero_piece.piece_length = 0;
    TorrentSpec huge_piece;
    // 512 MiB is 536870912 bytes, so this is the smallest length over the limit.
    huge_piece.piece_length = 536870913;
    TorrentSpec short_pieces;
    // A SHA-1 piece hash takes 20 bytes, so 19 cannot hold even one.
    short_pieces.pieces_bytes = 19;
    TorrentSpec empty;
    empty.single_length = 0;
    TorrentSpec both = testing::multi_file({{{"a"}}});
    // "length" belongs to a single file and "files" to several; adding the first to a multi-file
    // dictionary makes the two modes contradict each other.
    both.info_extra = {{"length", testing::bint(1)}};
    TorrentSpec no_files = testing::multi_file({});
    TorrentSpec empty_name;
    // A name that is present but empty is refused, whereas a missing one is accepted, as the
    // nameless case further down shows.
    empty_name.name = "";
    // Equal names give DuplicateNames and not kCaseTwins, and the ".." part below gives
    // PathTraversal and not kBadDotName: the rules of the info dictionary are applied before the
    // checks on names and clashes.
    TorrentSpec twins = testing::multi_file({{{"Readme"}}, {{"Readme"}}});
    TorrentSpec traversal = testing::multi_file({{{"..", "x"}}});
    const std::vector<Case> cases = {
        {"piece length 0", zero_piece, BadPieces{}},
        {"piece length over 512 MiB", huge_piece, BadPieces{}},
        {"one byte of pieces short", short_pieces, BadPieces{}},
        {"an empty torrent", empty, InfoRefused{InfoRule::ZeroLength}, "torrent with 0 length is useless"},
        {"both modes", both, InfoRefused{InfoRule::BothModes},
         "torrent can't be both in single and multi-file mode"},
        {"an empty file list", no_files, InfoRefused{InfoRule::NoFiles},
         "expected multi-file torrent to have at least one file"},
        {"a present, empty name", empty_name, InfoRefused{InfoRule::NamelessFile},
         "torrent has a file with no name"},
        {"two equal files", twins, InfoRefused{InfoRule::DuplicateNames}, "duplicate filenames in torrent"},
        {"a .. part", traversal, InfoRefused{InfoRule::PathTraversal},
         "path traversal detected, \"..\" in filename"},
    };
    for (const Case& c : cases) {
        auto result = check(c.spec);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what << ": " << describe(result.error());
        // The log's English is the sentence it always was.
        if (!c.logged.empty()) {
            EXPECT_EQ(describe(result.error()), c.logged) << c.what;
        }
    }
    // "de" is valid bencode for an empty dictionary, and "d4:infoi1ee" has an info key that holds
    // the integer 1 instead of a dictionary.
    for (std::string bytes :
         {std::string("not bencode"), std::string("de"), std::string("d4:infoi1ee"), std::string("")})
        EXPECT_EQ(check_torrent_files(bytes).error(), TorrentError(NotATorrent{})) << bytes;
}

TEST(CheckTorrentFiles, ASingleFileWithoutANameIsTorrentContentAndPaddingCountsInTheLayout) {
    TorrentSpec nameless;
    // Leaves the name key out altogether, which differs from setting it to an empty string.
    nameless.name.reset();
    EXPECT_TRUE(check(nameless));

    // 16 KiB pieces over 10 + 16384 bytes need two pieces: the padding file counts.
    TorrentSpec padded = testing::multi_file({{{"a"}, 10}, {{".pad", "0"}, 16384, "p"}});
    // One 20-byte hash covers 16384 bytes, less than the 16394 of the layout. With 40 bytes there
    // are two hashes, and the same torrent passes.
    padded.pieces_bytes = 20;
    EXPECT_EQ(check(padded).error(), TorrentError(BadPieces{}));
    padded.pieces_bytes = 40;
    EXPECT_TRUE(check(padded));
}

// The first name is split into two literals because a hex escape takes in all the hex digits that
// follow it: \xe9 directly before an "e" would be read as \xe9e.
TEST(ValidateTorrentInfo, GuessesTheEncodingOfNamesThatAreNotUtf8) {
    // Latin-1 names throughout: "café" and "naïve" in ISO-8859-1 bytes.
    TorrentSpec spec = testing::multi_file({{{"caf\xe9 cr\xe8me br\xfbl\xe9"
                                              "e.txt"}},
                                            {{"na\xefve r\xe9sum\xe9.txt"}}});
    spec.name = "d\xe9j\xe0 vu";
    auto checked = checked_torrent(make_torrent(spec));
    ASSERT_TRUE(checked) << describe(checked.error());
    const auto files = content_files(*checked);
    // The lines below index into the list, so a wrong count has to end the test.
    ASSERT_EQ(files.size(), 2u);
    // The parts start at the file's own name; the torrent's name is not among them.
    EXPECT_EQ(files[0].parts.front(), "café crème brûlée.txt");
    EXPECT_EQ(files[1].parts.front(), "naïve résumé.txt");
}

}  // namespace
}  // namespace kzo::torrent
