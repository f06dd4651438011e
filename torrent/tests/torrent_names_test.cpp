// Torrent names as the reader gives them, case by case: names that climb, device names, links, and names
// that are not UTF-8; what is refused names the rule, what is mended keeps what can be kept.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "torrent/names.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_folder.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::torrent {
namespace {

using testing::bstrings;
using testing::FileSpec;
using testing::make_torrent;
using testing::multi_file;
using testing::TorrentSpec;

// A link entry of `length` bytes stated, pointing at `target`.
FileSpec link(std::vector<std::string> path, std::uint64_t length, std::vector<std::string> target) {
    // The "l" attribute makes the entry a link. The stated length is the torrent's claim and may
    // be wrong on purpose.
    return FileSpec(std::move(path), length, "l", {{"symlink path", bstrings(target)}});
}

// The name replaces the one multi_file gives. It names the folder, not a file.
TorrentSpec named(std::string name, std::vector<FileSpec> files) {
    TorrentSpec spec = multi_file(std::move(files));
    spec.name = std::move(name);
    return spec;
}

// For a torrent of one file the name is the file's own name, so the name rules for files apply to
// it.
TorrentSpec single(std::string name) {
    TorrentSpec spec;
    spec.name = std::move(name);
    return spec;
}

// A bad torrent name is mended when it names just a folder, but refused when it is the file
// itself: ".." with two files falls back to the hash, and alone it is a path traversal. A bad file
// name is refused, while text in another encoding is decoded or gets replacement characters.
TEST(TorrentNames, EachCaseIsReadRefusedOrMendedByTheNameRules) {
    struct Case {
        const char* what;
        TorrentSpec spec;
        // The files as listed (padding left out), or the refusal.
        std::variant<std::vector<TorrentFileEntry>, TorrentError> want;
        // "<hash>" stands for the torrent's info hash, which is known once the bytes are built.
        // Refused cases leave this empty and never reach its use.
        std::string folder = {};  // the folder made for it, when it has several files
    };
    // One piece for 10 bytes: a link that states 20000 bytes keeps the torrent's layout the engine's.
    TorrentSpec big_link = named("links", {{{"a.txt"}, 10}, link({"l"}, 20000, {"a.txt"})});
    // Twenty bytes are one SHA-1, so one piece. If the link's 20000 bytes counted, pieces of 16384
    // would need two hashes and the layout would not match.
    big_link.pieces_bytes = 20;
    // Links are listed with length 0, wherever they point, but their own names are checked like
    // any other. FF FE is dropped when readable text follows: UTF-8 is kept, and a, 0, b, 0 is
    // read as UTF-16LE "ab". With no such text each byte becomes U+FFFD, and the Latin-1 byte E9
    // becomes C3 A9. A refusal shows the path with "/", as in d/CON.txt, while listed paths use a
    // backslash.
    const Case cases[] = {
        {"a torrent named ..", named("..", {{{"a.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"a.txt", 3}, {"b.txt", 4}}, "<hash>"},
        {"a torrent named .", named(".", {{{"a.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"a.txt", 3}, {"b.txt", 4}}, "<hash>"},
        {"a torrent named a:b?", named("a:b?", {{{"a.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"a.txt", 3}, {"b.txt", 4}}, "a_b_"},
        {"a single file named ..", single(".."), InfoRefused{InfoRule::PathTraversal}},
        {"a single file named .", single("."), UnsafeName{".", std::string(kBadDotName)}},
        {"a folder .. on the way", named("t", {{{"..", "x"}, 3}}), InfoRefused{InfoRule::PathTraversal}},
        {"a device name", named("t", {{{"d", "CON.txt"}, 3}}),
         UnsafeName{"d/CON.txt", std::string(kDeviceName)}},
        {"a link out of the folder is an empty file",
         named("links", {{{"a.txt"}, 10}, link({"passwd"}, 5, {"..", "..", "etc", "passwd"})}),
         std::vector<TorrentFileEntry>{{"a.txt", 10}, {"passwd", 0}}, "links"},
        {"a link's stated length holds no bytes", big_link,
         std::vector<TorrentFileEntry>{{"a.txt", 10}, {"l", 0}}, "links"},
        {"a link's own name keeps the rules", named("links", {{{"a.txt"}, 10}, link({"NUL"}, 0, {"a.txt"})}),
         UnsafeName{"NUL", std::string(kDeviceName)}},
        {"a link named ..", named("links", {{{"a.txt"}, 10}, link({".."}, 0, {"a.txt"})}),
         InfoRefused{InfoRule::PathTraversal}},
        {"FF FE before an extension", named("t", {{{"\xFF\xFE.bin"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"\uFFFD\uFFFD.bin", 3}, {"b.txt", 4}}, "t"},
        {"FF FE alone", named("t", {{{"\xFF\xFE"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"\uFFFD\uFFFD", 3}, {"b.txt", 4}}, "t"},
        {"a torrent named FF FE", named("\xFF\xFE", {{{"a.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"a.txt", 3}, {"b.txt", 4}}, "\uFFFD\uFFFD"},
        {"UTF-8 after FF FE", named("t", {{{"\xFF\xFEna\xC3\xAFve.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"na\xC3\xAFve.txt", 3}, {"b.txt", 4}}, "t"},
        {"UTF-16LE after FF FE",
         named("t", {{{std::string("\xFF\xFE"
                                   "a\0b\0",
                                   6)},
                      3},
                     {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"ab", 3}, {"b.txt", 4}}, "t"},
        {"Latin-1", named("t", {{{"caf\xE9.txt"}, 3}, {{"b.txt"}, 4}}),
         std::vector<TorrentFileEntry>{{"caf\xC3\xA9.txt", 3}, {"b.txt", 4}}, "t"},
        {"a name ending with a dot", named("t", {{{"a."}, 3}}),
         UnsafeName{"a.", std::string(kDotOrSpaceAtEnd)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = make_torrent(c.spec);
        auto files = read_torrent_files(bytes);
        // The variant's type picks the branch: an error means the torrent must be refused, a list
        // means it must be read.
        if (const auto* refusal = std::get_if<TorrentError>(&c.want)) {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error(), *refusal) << describe(files.error());
            // The separate check must refuse the same bytes, or a torrent could pass there and
            // fail in the reader.
            EXPECT_FALSE(check_torrent_files(bytes));
            continue;
        }
        ASSERT_TRUE(files) << describe(files.error());
        EXPECT_EQ(*files, std::get<std::vector<TorrentFileEntry>>(c.want));
        const std::string hash = info_hash_hex(bytes).value_or("");
        // Catches the empty fallback from the line before, which would otherwise also be the
        // expected folder for "<hash>".
        ASSERT_EQ(hash.size(), 40u);
        // The spec holds raw bytes, but the folder functions take decoded text, so the name is
        // decoded first, with windows-1252 given as the encoding.
        const std::string name = c.spec.name ? decode_torrent_text(*c.spec.name, "windows-1252") : "";
        const std::string folder = c.folder == "<hash>" ? hash : c.folder;
        // This overload takes the file count in place of a list; these cases all have two files,
        // so a sub-folder is made.
        EXPECT_EQ(resolve_torrent_folder(name, hash, files->size(), "/d", true),
                  std::filesystem::path("/d") / folder);
        // The name function alone must give the same folder name, so the two can't drift apart.
        EXPECT_EQ(safe_torrent_name(name, hash), folder);
    }
}

}  // namespace
}  // namespace kzo::torrent
