/*
 * Runs torrent-create on files made in a temporary folder and checks the .torrent, the printed
 * line and the exit status. The helpers build the expected info dictionary independently: they
 * walk the source, join the files' bytes, hash them in 2 MiB pieces and write the keys out by
 * hand, so a change in the maker's file order, piece length or key order shows as a difference in
 * bytes. The remaining tests cover refusals: what is left on disk, and which part of a message
 * follows the console's language.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "cli/tests/run_support.hpp"
#include "engine/part/checksum.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/in_language.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// A bencoded string is its length in bytes, a colon and the bytes: "name" becomes "4:name".
std::string bencoded(const std::string& text) {
    return std::to_string(text.size()) + ":" + text;
}

// A bencoded number stands between i and e: 10 becomes "i10e".
std::string bencoded(std::uint64_t number) {
    return "i" + std::to_string(number) + "e";
}

// The files under `root` as a depth-first walk in directory order meets them, with their paths from `root`.
void walk(const fs::path& root, const fs::path& dir,
          std::vector<std::pair<std::vector<std::string>, fs::path>>& out) {
    // The entries are deliberately not sorted. The expected list matches only if the maker meets
    // the files in the same directory order, and that order also decides how the bytes are joined
    // for hashing.
    for (const auto& entry : fs::directory_iterator(dir)) {
        // A folder is gone through completely at the place where it is met, before the entries
        // after it. An empty one adds nothing to the list.
        if (entry.is_directory()) {
            walk(root, entry.path(), out);
            continue;
        }
        std::vector<std::string> parts;
        // The format keeps a path as a list of names, so sub/deeper/d.bin becomes the three parts
        // "sub", "deeper" and "d.bin".
        for (const auto& part : fs::relative(entry.path(), root)) parts.push_back(part.string());
        out.emplace_back(std::move(parts), entry.path());
    }
}

// The SHA-1 of every 2 MiB of the files' bytes one after another.
std::string piece_hashes(const std::vector<fs::path>& files) {
    std::string all;
    // All files are joined before any hashing, because a piece doesn't stop at the end of a file:
    // it can hold the tail of one and the head of the next.
    for (const auto& f : files) all += platform::read_file(f).value_or("");
    std::string pieces;
    // The last piece may be short, since substr stops at the end: 2097153 bytes give one piece of
    // 2097152 and one of 1. No bytes give no piece.
    for (std::size_t at = 0; at < all.size(); at += 2097152) {
        engine::Hasher sha(model::HashAlgo::Sha1);
        const std::string_view piece = std::string_view(all).substr(at, 2097152);
        sha.update({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        // The raw 20 bytes of each digest are appended, not their hex digits.
        for (std::uint8_t b : sha.finish()) pieces.push_back(static_cast<char>(b));
    }
    return pieces;
}

// The info dictionary of a file or folder, written out key by key.
std::string expected_info(const fs::path& path) {
    // Bencode wants the keys of a dictionary sorted, which gives files or length first, then name,
    // piece length and pieces. Adding a key here means putting it in its sorted place.
    std::string info = "d";
    std::vector<fs::path> files;
    if (fs::is_directory(path)) {
        std::vector<std::pair<std::vector<std::string>, fs::path>> found;
        walk(path, path, found);
        info += "5:filesl";
        for (const auto& [parts, file] : found) {
            // A file sub/b.bin of 10 bytes comes out as "d6:lengthi10e4:pathl3:sub5:b.binee".
            info += "d6:length" + bencoded(static_cast<std::uint64_t>(fs::file_size(file))) + "4:pathl";
            for (const auto& part : parts) info += bencoded(part);
            // The first e closes the list of path parts, the second the file's dictionary.
            info += "ee";
            files.push_back(file);
        }
        info += "e";
    } else {
        // A single file has its length directly in the info dictionary and no file list.
        info += "6:length" + bencoded(static_cast<std::uint64_t>(fs::file_size(path)));
        files.push_back(path);
    }
    // The name is the last part of the path, so the path must come without a trailing slash, which
    // would leave filename() empty.
    info += "4:name" + bencoded(path.filename().string()) + "12:piece length" + bencoded(2097152u);
    // The length before the pieces counts bytes, not hashes: two pieces are written as "40:" and
    // 40 raw bytes.
    return info + "6:pieces" + bencoded(piece_hashes(files)) + "e";
}

class TorrentCreate : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, std::size_t size) {
        const fs::path path = dir.path() / name;
        fs::create_directories(path.parent_path());
        std::string bytes(size, '\0');
        // Each byte follows from its position alone (7, 38, 69 and so on), so a file of the same
        // size has the same content in every run and its hash can be compared.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        EXPECT_TRUE(platform::write_text_file(path, bytes));
        return path;
    }
    std::size_t pieces_of(const fs::path& torrent_file) {
        auto info = torrent::decode_metainfo(platform::read_file(torrent_file).value_or(""));
        EXPECT_TRUE(info);
        // Each piece takes 20 bytes of SHA-1, so 40 bytes mean two pieces. A file that can't be
        // decoded fails the check above and counts as 0.
        return info ? info->pieces.size() / 20 : 0;
    }
    kzo::testing::TempDir dir;
};

TEST_F(TorrentCreate, AFolderBecomesATorrentThatReadsBackWithItsFilesAndHash) {
    write("share/a.bin", 3000);
    write("share/sub/b.bin", 10);
    const std::string output = (dir.path() / "share.torrent").string();
    auto made = test::run({"torrent-create", (dir.path() / "share").string(), "-o", output});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string bytes = platform::read_file(output).value_or("");
    auto hash = torrent::info_hash_hex(bytes);
    ASSERT_TRUE(hash);
    EXPECT_EQ(made.out, *hash + "  " + output + "\n");
    auto files = torrent::read_torrent_files(bytes);
    ASSERT_TRUE(files);
    std::vector<std::pair<std::string, std::uint64_t>> real;
    // Padding entries are dropped and the rest is sorted, because the torrent lists its files in
    // directory order, which differs from one file system to another.
    for (const auto& f : *files)
        if (!f.padding) real.emplace_back(f.path, f.length);
    std::sort(real.begin(), real.end());
    // The reader joins path parts with a backslash, here too, where the file on disk is sub/b.bin.
    EXPECT_EQ(real,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"a.bin", 3000}, {"sub\\b.bin", 10}}));
    EXPECT_TRUE(torrent::torrent_trackers(bytes).empty()) << "no trackers";

    // Made again: the same hash; the output is replaced without a question.
    auto again = test::run({"torrent-create", (dir.path() / "share").string(), "-o", output, "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // With --json the same hash and path come as one object instead of the two columns.
    auto line = json::parse(again.out);
    ASSERT_TRUE(line) << again.out;
    EXPECT_EQ(*line->find("info_hash")->if_string(), *hash);
    EXPECT_EQ(*line->find("path")->if_string(), output);
}

TEST_F(TorrentCreate, PiecesAreTwoMebibytes) {
    // The two sizes stand on either side of the boundary: 2097152 bytes fill one piece exactly and
    // must not start an empty second one, while one byte more needs a second piece.
    const fs::path exact = write("exact.bin", 2097152);
    const fs::path over = write("over.bin", 2097153);
    ASSERT_EQ(test::run({"torrent-create", exact.string(), "-o", (dir.path() / "e.torrent").string()}).status,
              0);
    ASSERT_EQ(test::run({"torrent-create", over.string(), "-o", (dir.path() / "o.torrent").string()}).status,
              0);
    EXPECT_EQ(pieces_of(dir.path() / "e.torrent"), 1u);
    EXPECT_EQ(pieces_of(dir.path() / "o.torrent"), 2u);
    auto files = torrent::read_torrent_files(platform::read_file(dir.path() / "e.torrent").value_or(""));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->front().path, "exact.bin") << "a single file is named after itself";
}

// The pieces are hashed on several threads: the file still reads as one stream, hashed in order, and the
// .torrent is the same bytes as ever for the same files.
TEST_F(TorrentCreate, TheTorrentIsTheFilesPiecesHashedInOrderByteForByte) {
    // one.bin has 5242883 bytes, two full pieces and a short one. The folder's files add up to
    // 6291467 bytes, three full pieces and one of 11 bytes, so whatever their order, pieces run
    // across the ends of files.
    write("one.bin", 5 * 1048576 + 3);
    write("folder/a.bin", 3 * 1048576);
    write("folder/sub/b.bin", 10);
    write("folder/c.bin", 1048576 + 1);
    write("folder/sub/deeper/d.bin", 2097152);
    for (const char* name : {"one.bin", "folder"}) {
        SCOPED_TRACE(name);
        const fs::path source = dir.path() / name;
        const fs::path output = dir.path() / (std::string(name) + ".torrent");
        // The engine stamps the date with time(), whose seconds trail the finer clock's by up to a tick.
        const std::time_t before = std::time(nullptr);
        auto made = test::run({"torrent-create", source.string(), "-o", output.string()});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string bytes = platform::read_file(output).value_or("");
        // The creation date must be the first key of the outer dictionary. A key sorted before it,
        // such as announce, would break this start.
        const std::string head = "d13:creation datei";
        ASSERT_TRUE(bytes.starts_with(head)) << bytes.substr(0, 40);
        // The search begins after the head, where only digits come before the e that closes the
        // number.
        const std::size_t end = bytes.find('e', head.size());
        ASSERT_NE(end, std::string::npos);
        const auto date = std::stoll(bytes.substr(head.size(), end - head.size()));
        EXPECT_GE(date, before);
        // The rest starts with the e that closes the date. Everything from there to the last byte
        // is compared, so an extra key anywhere fails; only the date itself is left out, as it
        // changes from run to run.
        EXPECT_EQ(bytes.substr(end), "e8:encoding5:utf-84:info" + expected_info(source) + "e");
    }
}

TEST_F(TorrentCreate, FailuresLeaveTheOutputAlone) {
    const fs::path output = dir.path() / "kept.torrent";
    // The old text is a marker: an output opened for writing before the source was checked would
    // have lost it.
    ASSERT_TRUE(platform::write_text_file(output, "old"));
    const std::string missing = (dir.path() / "missing").string();
    auto refused = test::run({"torrent-create", missing, "-o", output.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("path " + missing + " doesn't exist"), std::string::npos) << refused.err;
    EXPECT_EQ(platform::read_file(output).value_or(""), "old");

    const fs::path file = write("x.bin", 5);
    auto no_folder =
        test::run({"torrent-create", file.string(), "-o", (dir.path() / "nowhere" / "x.torrent").string()});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << "no folder is made";
    EXPECT_TRUE(no_folder.out.empty());
}

// The output is written straight to the path given: what the system says of it is the failure, in its own
// words, whatever the console's language; a folder in the way stays a folder.
TEST_F(TorrentCreate, AnOutputTheSystemRefusesIsToldInTheSystemsWords) {
    const fs::path file = write("y.bin", 5);
    const fs::path folder = dir.path() / "taken.torrent";
    fs::create_directories(folder);
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        // Only the command runs in the chosen language. The expected ending is the same English
        // text for both, as that part comes from the system.
        auto refused = kzo::testing::worded_in(language, [&] {
            return test::run({"torrent-create", file.string(), "-o", folder.string()});
        });
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(": Is a directory (os error 21)\n"), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty());
        EXPECT_TRUE(fs::is_directory(folder));
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "taken.torrent")) << "nothing was staged inside or beside it";
    std::vector<std::string> beside;
    // The listing of the parent folder would show a temporary file left next to the output, which
    // the check of the folder itself can't see.
    for (const auto& entry : fs::directory_iterator(dir.path())) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"taken.torrent", "y.bin"}));
}

// What the maker itself found is told in the console's language, the path as given; the English is the same
// as ever.
TEST_F(TorrentCreate, APathTheMakerRefusesIsToldInTheConsolesLanguage) {
    const std::string missing = (dir.path() / "missing").string();
    const std::string output = (dir.path() / "m.torrent").string();
    struct Case {
        const char* language;
        std::string said;
    };
    // The text is searched for within the output, so the French case can give the clause alone,
    // while the other two include the word before it and the line end.
    const Case cases[] = {
        {"en", "Error: path " + missing + " doesn't exist\n"},
        {"de", "Fehler: der Pfad " + missing + " existiert nicht\n"},
        {"fr", "le chemin " + missing + " n'existe pas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        auto refused = kzo::testing::worded_in(c.language, [&] {
            return test::run({"torrent-create", missing, "-o", output});
        });
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(output));
    }
    // A folder's own name that resolves to none ("/") names the path too.
    auto root = kzo::testing::worded_in("de", [&] {
        return test::run({"torrent-create", "/", "-o", output});
    });
    EXPECT_EQ(root.status, 1);
    EXPECT_NE(root.err.find("der Name von / lässt sich nicht bestimmen"), std::string::npos) << root.err;
}

}  // namespace
}  // namespace kzo::cli
