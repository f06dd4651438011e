#include <gtest/gtest.h>

#include "cli/tests/run_support.hpp"
#include "json/reader.hpp"
#include "platform/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

class TorrentCreate : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, std::size_t size) {
        const fs::path path = dir.path() / name;
        fs::create_directories(path.parent_path());
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        EXPECT_TRUE(platform::write_text_file(path, bytes));
        return path;
    }
    std::size_t pieces_of(const fs::path& torrent_file) {
        auto info = torrent::decode_metainfo(platform::read_file(torrent_file).value_or(""));
        EXPECT_TRUE(info);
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
    for (const auto& f : *files)
        if (!f.padding) real.emplace_back(f.path, f.length);
    std::sort(real.begin(), real.end());
    EXPECT_EQ(real,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"a.bin", 3000}, {"sub\\b.bin", 10}}));
    EXPECT_TRUE(torrent::torrent_trackers(bytes).empty()) << "no trackers";

    // Made again: the same hash; the output is replaced without a question.
    auto again = test::run({"torrent-create", (dir.path() / "share").string(), "-o", output, "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    auto line = json::parse(again.out);
    ASSERT_TRUE(line) << again.out;
    EXPECT_EQ(*line->find("info_hash")->if_string(), *hash);
    EXPECT_EQ(*line->find("path")->if_string(), output);
}

TEST_F(TorrentCreate, PiecesAreTwoMebibytes) {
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

TEST_F(TorrentCreate, FailuresLeaveTheOutputAlone) {
    const fs::path output = dir.path() / "kept.torrent";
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

}  // namespace
}  // namespace kzo::cli
