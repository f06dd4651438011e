#include "engine/part/origin_mark.hpp"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

std::optional<std::string> attribute(const std::filesystem::path& p, const char* name) {
    char buf[1024];
    ssize_t n = ::getxattr(p.c_str(), name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

class OriginMark : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = dir_.path() / "movie.mp4";
        ASSERT_TRUE(platform::write_text_file(file_, "data").has_value());
        if (::setxattr(file_.c_str(), "user.kzo.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "this file system refuses user attributes: " << std::strerror(errno);
        ::removexattr(file_.c_str(), "user.kzo.probe");
    }
    testing::TempDir dir_;
    std::filesystem::path file_;
};

TEST_F(OriginMark, AddressAndReferrerAreReadBack) {
    mark_of_the_web(file_, "https://example.test/files/movie.mp4?id=3",
                    std::string_view("https://example.test/page"));
    EXPECT_EQ(attribute(file_, "user.xdg.origin.url"), "https://example.test/files/movie.mp4?id=3");
    EXPECT_EQ(attribute(file_, "user.xdg.referrer.url"), "https://example.test/page");
}

TEST_F(OriginMark, NoReferrerAndNoSignIn) {
    mark_of_the_web(file_, "ftp://me:secret@ftp.example.test/pub/a@b.iso", std::nullopt);
    EXPECT_EQ(attribute(file_, "user.xdg.origin.url"), "ftp://ftp.example.test/pub/a@b.iso");
    EXPECT_EQ(attribute(file_, "user.xdg.referrer.url"), std::nullopt);
    EXPECT_EQ(errno, ENODATA);
}

// Only a download address is told as the source, only a web page as the referrer; neither carries a login
// nor runs past its first line.
TEST_F(OriginMark, WhatIsWrittenForEachKindOfAddress) {
    struct Case {
        const char* address;
        std::optional<std::string_view> page;
        const char* origin;
        std::optional<std::string> referrer;
    } cases[] = {
        {"http://u:p@127.0.0.1:28500/h.bin", "ftp://x:y@127.0.0.1/page", "http://127.0.0.1:28500/h.bin",
         std::nullopt},
        {"https://example.test/a", "https://a:b@example.test/page", "https://example.test/a",
         "https://example.test/page"},
        {"HTTP://example.test/a", "HTTP://example.test/p", "HTTP://example.test/a", "HTTP://example.test/p"},
        {"ftps://example.test/a", std::nullopt, "ftps://example.test/a", std::nullopt},
        {"ftpes://me:pw@example.test/a", "file:///home/page.html", "ftpes://example.test/a", std::nullopt},
        {"sftp://me@example.test/a", std::nullopt, "about:internet", std::nullopt},
        {"magnet:?xt=urn:btih:00", std::nullopt, "about:internet", std::nullopt},
        {"no address at all", "", "about:internet", std::nullopt},
        {"about:internet", std::nullopt, "about:internet", std::nullopt},
        {"https://example.test/a\r\nZoneId=0", "http://example.test/p\nX", "https://example.test/a",
         "http://example.test/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ::removexattr(file_.c_str(), "user.xdg.origin.url");
        ::removexattr(file_.c_str(), "user.xdg.referrer.url");
        mark_of_the_web(file_, c.address, c.page);
        EXPECT_EQ(attribute(file_, "user.xdg.origin.url"), c.origin);
        EXPECT_EQ(attribute(file_, "user.xdg.referrer.url"), c.referrer);
    }
}

TEST_F(OriginMark, FailuresAreIgnored) {
    mark_of_the_web(dir_.path() / "missing", "https://example.test/a",
                    std::string_view("https://example.test/"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

// A link put at the file's name, or in place of the opened folder after the check, never carries the mark
// to a file elsewhere; the file the download did write is the one marked.
TEST_F(OriginMark, AFileReachedThroughALinkIsNotMarked) {
    namespace fs = std::filesystem;
    enum class Way { LinkAtTheFileByPath, LinkAtTheFileInTheFolder, FolderSwappedForALink };
    const Way ways[] = {Way::LinkAtTheFileByPath, Way::LinkAtTheFileInTheFolder, Way::FolderSwappedForALink};
    int n = 0;
    for (Way way : ways) {
        SCOPED_TRACE(n);
        const fs::path outside = dir_.path() / ("outside" + std::to_string(n));
        const fs::path downloads = dir_.path() / ("downloads" + std::to_string(n++));
        fs::create_directories(outside);
        fs::create_directories(downloads);
        ASSERT_TRUE(platform::write_text_file(outside / "movie.mp4", "theirs").has_value());
        if (way == Way::FolderSwappedForALink) {
            ASSERT_TRUE(platform::write_text_file(downloads / "movie.mp4", "ours").has_value());
        } else {
            fs::create_symlink(outside / "movie.mp4", downloads / "movie.mp4");
        }
        auto folder = platform::OpenedFolder::open(downloads);
        ASSERT_TRUE(folder.has_value());
        if (way == Way::FolderSwappedForALink) {
            fs::rename(downloads, downloads.string() + "-moved");
            fs::create_directory_symlink(outside, downloads);
        }
        if (way == Way::LinkAtTheFileByPath)
            mark_of_the_web(downloads / "movie.mp4", "https://example.test/a", std::nullopt);
        else
            mark_of_the_web(*folder, "movie.mp4", "https://example.test/a", std::nullopt);
        EXPECT_EQ(attribute(outside / "movie.mp4", "user.xdg.origin.url"), std::nullopt);
        if (way == Way::FolderSwappedForALink) {
            EXPECT_EQ(attribute(fs::path(downloads.string() + "-moved") / "movie.mp4", "user.xdg.origin.url"),
                      "https://example.test/a");
        }
    }
}

}  // namespace
}  // namespace kzo::engine
