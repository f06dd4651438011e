// A folder tree on a real FTP server walked on one session.

#include "engine/ftp/folder_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "testing/vsftpd_server.hpp"

namespace kzo::ftp {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(FtpFolderWalk, ListsEveryFileBelowTheFolderWithItsSubfolders) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = testing::VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    const fs::path pub = server->root() / "pub";
    write_file(pub / "top.bin", "1234567");
    write_file(pub / "sub" / "two words.txt", "abc");
    write_file(pub / "sub" / "deeper" / "last.iso", "x");
    write_file(server->root() / "outside.bin", "not part of the walk");
    fs::create_directory_symlink(server->root(), pub / "loop");

    platform::Runtime runtime{"ftp-walk", 1};
    FtpRequest request;
    request.runtime = &runtime;
    request.connection.connect_timeout = std::chrono::milliseconds(5000);
    request.connection.read_timeout = std::chrono::seconds(30);
    std::optional<std::expected<engine::FolderListing, engine::DownloadFailure>> got;
    auto task = [&]() -> asio::awaitable<void> {
        auto walking = list_ftp_folder(*net::Url::parse(server->url("/pub/")), request);
        got = co_await std::move(walking);
    };
    ASSERT_TRUE(runtime.run_on_this_thread(task()));
    ASSERT_TRUE(got && *got) << (got && !*got ? engine::failure_log_text(got->error()) : "");
    const engine::FolderListing& listing = **got;
    EXPECT_FALSE(listing.partial);
    struct Seen {
        std::string address;
        std::vector<std::string> subfolders;
        std::optional<std::uint64_t> size;
        bool operator<(const Seen& o) const { return address < o.address; }
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const auto& e : listing.entries) seen.push_back({e.address, e.subfolders, e.size});
    std::sort(seen.begin(), seen.end());
    const std::vector<Seen> expected = {
        {server->url("/pub/sub/deeper/last.iso"), {"sub", "deeper"}, 1},
        {server->url("/pub/sub/two%20words.txt"), {"sub"}, 3},
        {server->url("/pub/top.bin"), {}, 7},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].address, expected[i].address);
        EXPECT_EQ(seen[i].subfolders, expected[i].subfolders) << seen[i].address;
        EXPECT_EQ(seen[i].size, expected[i].size) << seen[i].address;
    }
}

}  // namespace
}  // namespace kzo::ftp
