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

TEST_F(OriginMark, FailuresAreIgnored) {
    mark_of_the_web(dir_.path() / "missing", "https://example.test/a",
                    std::string_view("https://example.test/"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

}  // namespace
}  // namespace kzo::engine
