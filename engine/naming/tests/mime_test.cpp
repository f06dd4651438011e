/*
 * Checks the lookups that the naming and address code bases its choices on: media type to
 * extension, known extensions, page extensions, HTML types and schemes. Each is a plain function
 * of its text, so the tests are lists of inputs that must match and near misses that must not.
 * Media types and extensions match in any ASCII case, schemes just in lower case.
 */
#include "engine/naming/mime.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kzo::engine {
namespace {

TEST(ExtensionForMime, ComparesTheTypeInLowerCaseWithoutParameters) {
    struct Case {
        std::string mime;
        std::optional<std::string> ext;
    };
    // video/mp4x shows that the whole type is compared, not its start. For text/html and
    // application/octet-stream the answer is nullopt, which makes name_for leave the name's own
    // extension alone.
    const std::vector<Case> cases = {
        {"video/mp4", "mp4"},
        {"VIDEO/MP4; codecs=\"avc1\"", "mp4"},
        {" audio/x-wav ", "wav"},
        {"audio/wave", "wav"},
        {"video/avi", "avi"},
        {"video/x-msvideo", "avi"},
        {"video/mp2t", "ts"},
        {"audio/webm", "weba"},
        {"application/ogg", "ogg"},
        {"video/ogg", "ogv"},
        {"image/svg+xml", "svg"},
        {"application/x-rar-compressed", "rar"},
        {"application/vnd.rar", "rar"},
        {"application/zstd", "zst"},
        {"text/html", std::nullopt},
        {"application/octet-stream", std::nullopt},
        {"", std::nullopt},
        {"video/mp4x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_for_mime(c.mime), c.ext) << "mime: " << c.mime;
}

TEST(KnownExtension, MatchesTheTableInAnyCase) {
    for (std::string_view ext : {"mp4", "MKV", "WebM", ".mp3", "3g2", "bz2", "pdf"})
        EXPECT_TRUE(is_known_extension(ext)) << ext;
    // mp and mp44 catch a match on a part of an entry, and "." is an empty extension once its dot
    // is dropped.
    for (std::string_view ext : {"exe", "", ".", "mp", "mp44", "html"})
        EXPECT_FALSE(is_known_extension(ext)) << ext;
}

TEST(PageExtension, LooksAtTheLastPartOnly) {
    for (std::string_view text : {"/download.php", "INDEX.ASPX", "get.do", "/cgi-bin/x.cgi", "a\\b.jsp"})
        EXPECT_TRUE(is_page_extension(text)) << text;
    // A leading dot starts no extension, so .php counts as a bare name, and a dot in a folder's
    // name says nothing about the file inside it.
    for (std::string_view text : {"file.php.mp4", "php", ".php", "/dir.php/file", "video.mp4", "", "/"})
        EXPECT_FALSE(is_page_extension(text)) << text;
}

TEST(HtmlType, ReadsTheTypeBeforeItsParameters) {
    EXPECT_TRUE(is_html_type("text/html"));
    EXPECT_TRUE(is_html_type("Text/HTML; charset=utf-8"));
    EXPECT_TRUE(is_html_type(" application/xhtml+xml "));
    EXPECT_FALSE(is_html_type("text/htmlx"));
    // A parameter may hold any text, so the comparison has to end at the first ";".
    EXPECT_FALSE(is_html_type("text/plain; x=text/html"));
    EXPECT_FALSE(is_html_type(""));
}

TEST(Schemes, AreExactLowerCaseNames) {
    for (std::string_view s : {"http", "https", "ftp", "ftps", "ftpes"})
        EXPECT_TRUE(is_supported_scheme(s)) << s;
    for (std::string_view s : {"HTTP", "file", "ws", "", "sftp"}) EXPECT_FALSE(is_supported_scheme(s)) << s;
    for (std::string_view s : {"ftp", "ftps", "ftpes"}) EXPECT_TRUE(is_ftp_scheme(s)) << s;
    for (std::string_view s : {"http", "https", "FTP", "sftp"}) EXPECT_FALSE(is_ftp_scheme(s)) << s;
}

}  // namespace
}  // namespace kzo::engine
