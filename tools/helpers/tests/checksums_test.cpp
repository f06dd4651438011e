/*
 * Checks how a published checksum list is searched for one file's SHA-256, and how release
 * answers, download addresses and update file names are read or built. Digests are compared as
 * lower-case hex text through digest_hex, whether parsed or computed. Refused answers are judged
 * by a phrase in their error text, so rewording those messages breaks tests here.
 */
#include "tools/helpers/checksums.hpp"

#include <gtest/gtest.h>

#include "tools/helpers/releases/release_records.hpp"

namespace kzo::tools {
namespace {

// Sixty-four digits, the length of a SHA-256 in hex; cases below shorten it to 62 or lengthen it
// to 65 to land just outside.
const std::string kHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(FindChecksum, AcceptsThePublishersLineForms) {
    struct Case {
        std::string list;
        bool found;
    };
    // Digits may be in either case, but the file name must match exactly: a leading "./" or
    // upper-case letters make the line miss. Stars before the name are dropped, even two.
    const Case cases[] = {
        {"\r\n\r\n" + kHex + "  *yt-dlp_linux.zip\r\n", true},
        {kHex + " **yt-dlp_linux.zip", true},
        {"\xC2\xA0" + kHex + "\tyt-dlp_linux.zip\xE3\x80\x80", true},  // Unicode white space trimmed
        {std::string("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF") +
             "  yt-dlp_linux.zip",
         true},
        {kHex + "  ./yt-dlp_linux.zip", false},
        {kHex + "  YT-DLP_LINUX.ZIP", false},
        {kHex.substr(2) + "  yt-dlp_linux.zip", false},
        {kHex + "0  yt-dlp_linux.zip", false},
        {kHex, false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_checksum(c.list, "yt-dlp_linux.zip").has_value(), c.found) << c.list;
}

TEST(FindChecksum, SkipsABadFirstLineForALaterGoodOne) {
    // The 62-digit line is passed over and the second line wins; the third is also valid for "a"
    // but must not replace it.
    auto d = find_checksum(kHex.substr(0, 62) + " a\n" + kHex + " a\n" + std::string(64, 'f') + " a\n", "a");
    ASSERT_TRUE(d);
    EXPECT_EQ(digest_hex(*d), kHex);
}

TEST(Sha256, MatchesTheKnownDigest) {
    EXPECT_EQ(digest_hex(sha256_bytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReleaseAnswers, ReadStrictlyWithTheReadersTexts) {
    auto api = deserialize_api_release(
        R"({"id": 3, "html_url": "x", "tag_name": "2025.10.22", "assets": [{"name": "a", "browser_download_url": "u", "digest": null}]})");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->tag_name, "2025.10.22");
    ASSERT_EQ(api->assets.size(), 1u);
    // A null digest reads as absent and is no error, unlike the missing assets field below.
    EXPECT_FALSE(api->assets[0].digest);
    auto missing = deserialize_release(R"({"tag_name": "v1"})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("missing field `assets`"), std::string::npos)
        << missing.error().text();
    auto twice = deserialize_release(R"({"tag_name": "v1", "tag_name": "v2", "assets": []})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().text().find("duplicate field `tag_name`"), std::string::npos)
        << twice.error().text();
    // Both trailing slashes of the host go and the slash inside the repository name stays, while
    // the space and the plus are percent-encoded.
    EXPECT_EQ(release_file_address("https://h//", "yt-dlp/yt-dlp", "v1.0 beta", "a+b"),
              "https://h/yt-dlp/yt-dlp/releases/download/v1.0%20beta/a%2Bb");
}

TEST(ReleaseAnswers, UpdateFileNames) {
    EXPECT_EQ(update_asset_name(0, "1.0.2"),
              (std::vector<std::string>{"KivoDownloadManager-1.0.2-setup.exe"}));
    EXPECT_EQ(update_asset_name(5, "1.0.2"),
              (std::vector<std::string>{"KivoDownloadManager-1.0.2-linux-x86_64.deb",
                                        "KivoDownloadManager-1.0.2-linux-x86_64-experimental.deb"}));
    // A number without an update file gives an empty list.
    EXPECT_TRUE(update_asset_name(8, "1.0.2").empty());
}

}  // namespace
}  // namespace kzo::tools
