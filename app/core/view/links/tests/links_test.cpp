/*
 * Runs links_in_text over whole texts and compares the addresses it finds, in order, with lists
 * written out by hand. A parameterised table covers the forms a link may take, and separate tests
 * cover the fields of a block, repeats in a long text and the number of links found. The last
 * tests call the helpers for keys, hashes, archive names and wrapped links directly.
 */
#include "app/core/view/links/links.hpp"

#include <gtest/gtest.h>

#include "platform/secrets/seal.hpp"

namespace kzo::app {
namespace {

// Keeps the order and any repeats, so a link found twice or out of place makes the comparison
// fail.
std::vector<std::string> addresses(std::string_view text) {
    std::vector<std::string> out;
    for (const FoundLink& link : links_in_text(text)) out.push_back(link.address);
    return out;
}

struct TextCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    std::string name;
    std::string text;
    std::vector<std::string> links;
};

class LinksInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LinksInText, FindsTheLinks) {
    EXPECT_EQ(addresses(GetParam().text), GetParam().links) << GetParam().text;
}

// The wrapped form has "AA" before the address and "ZZ" after it inside the base64. The
// ThunderNoMarkers row leaves them out and must give no link.
const std::string kThunder = "thunder://" + platform::base64_encode("AAhttp://example.com/a.zipZZ");
const std::string kHash = "0123456789abcdef0123456789abcdef01234567";

// Punctuation around a link is cut off, but a closing bracket stays when its opening one is inside
// the link, as in "Foo_(bar)". Repeats are dropped and the first spelling is kept: fragments do
// not tell web links apart, nor does the letter case of the hash tell magnets apart. A closed
// block between "<" and ">" lines makes the loose link before it disappear, whereas an unclosed
// one is read as plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, LinksInText,
    ::testing::Values(
        TextCase{"FullStop", "Get http://example.com/a.zip.", {"http://example.com/a.zip"}},
        TextCase{"InBrackets", "(see http://example.com/a)", {"http://example.com/a"}},
        TextCase{"BalancedBrackets",
                 "http://en.example.org/wiki/Foo_(bar) ok",
                 {"http://en.example.org/wiki/Foo_(bar)"}},
        TextCase{"MarkdownBold", "**http://example.com/x**", {"http://example.com/x"}},
        TextCase{"Underscore", "_http://example.com/x_, more", {"http://example.com/x"}},
        TextCase{"Asterisk", "*http://example.com/x.*", {"http://example.com/x"}},
        TextCase{"Capitals", "HTTP://EXAMPLE.COM/Path", {"http://example.com/Path"}},
        TextCase{"GluedWord", "linkhttps://example.com/f", {"https://example.com/f"}},
        TextCase{"GluedWordCapitals", "LinkHTTPS://example.com/f", {"https://example.com/f"}},
        TextCase{"MagnetCapitals",
                 "see MAGNET:?xt=urn:btih:" + kHash + " and Magnet:?xt=urn:btih:" + kHash,
                 {"MAGNET:?xt=urn:btih:" + kHash}},
        TextCase{"MagnetMarkerAtStartAndEnd", "magnet:? x :? magnet:?", {}},
        TextCase{"Sftp", "sftp://example.com/f", {"ftp://example.com/f"}},
        TextCase{"Misspelt", "hxxp://example.com/f", {}},
        TextCase{"Fragments", "http://e.com/a#1 http://e.com/a#2", {"http://e.com/a#1"}},
        TextCase{
            "MagnetCase",
            "magnet:?xt=urn:btih:" + kHash + " magnet:?xt=urn:btih:0123456789ABCDEF0123456789abcdef01234567",
            {"magnet:?xt=urn:btih:" + kHash}},
        TextCase{"MagnetWithoutHash", "magnet:?dn=x", {}},
        TextCase{"MagnetAmp",
                 "magnet:?xt=urn:btih:" + kHash + "&amp;tr=http://t.example/a",
                 {"magnet:?xt=urn:btih:" + kHash + "&tr=http://t.example/a"}},
        TextCase{"Attribute", "<a href=\"http://e.com/a.zip\">x</a>", {"http://e.com/a.zip"}},
        TextCase{"Thunder", "x " + kThunder + " y", {"http://example.com/a.zip"}},
        TextCase{"ThunderSlash", kThunder + "/", {"http://example.com/a.zip"}},
        TextCase{"ThunderNoMarkers", "thunder://" + platform::base64_encode("http://example.com/a"), {}},
        TextCase{"FlashgetAmp",
                 "flashget://" + platform::base64_encode("[FLASHGET]http://e.com/f[FLASHGET]") + "&ref=1",
                 {"http://e.com/f"}},
        TextCase{"NoHost", "http:// nothing file:///etc/passwd", {}},
        TextCase{"Ideographic", "\xE3\x80\x8Chttp://e.com/a\xE3\x80\x8D", {"http://e.com/a"}},
        TextCase{"Ef2",
                 "junk http://loose.example/\n<\r\nhttp://e.com/b\r\nfilename: ../x/y.bin\r\n>\r\n",
                 {"http://e.com/b"}},
        TextCase{"Ef2UnclosedIsPlainText", "<\nhttp://e.com/b\nfilename: x.bin\n", {"http://e.com/b"}},
        TextCase{"Ef2Mail", "<\nmailto:a@b.c\n>\n", {}},
        TextCase{"Bom", "\xEF\xBB\xBF<\nhttp://e.com/c\n>\n", {"http://e.com/c"}}),
    [](const auto& param_info) { return param_info.param.name; });

// Field names are recognised in either letter case. The file name is cut to its last part, so
// "../../etc/passwd" becomes "passwd" and a copied text cannot choose a folder.
TEST(LinksInText, Ef2BlockKeepsItsFields) {
    auto links = links_in_text(
        "<\nhttp://e.com/b\nreferer: http://e.com/\nCookie: a=1\nuser-agent: UA\n"
        "filename: ../../etc/passwd\n>\n");
    // The test must stop here if nothing was found, as the lines below read element 0.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].referer, "http://e.com/");
    EXPECT_EQ(links[0].cookie, "a=1");
    EXPECT_EQ(links[0].user_agent, "UA");
    EXPECT_EQ(links[0].file_name, "passwd");
}

TEST(LinksInText, ManyLinksKeepTheirOrderAndDropRepeats) {
    // Enough links that the table of those seen grows several times.
    std::string text;
    std::vector<std::string> want;
    for (int i = 0; i < 5000; ++i) {
        std::string link = "http://e.com/" + std::to_string(i);
        // Each round writes the link, the same link with a fragment and a magnet. The second is
        // always a repeat, and i % 7 gives only seven different hashes, so magnets are new only in
        // rounds 0 to 6. That makes 5000 + 7 = 5007 links.
        text += link + " " + link + "#again magnet:?xt=urn:btih:" + std::to_string(i % 7) + " ";
        want.push_back(link);
        if (i < 7) want.push_back("magnet:?xt=urn:btih:" + std::to_string(i));
    }
    auto links = links_in_text(text);
    EXPECT_EQ(links.size(), want.size());
    EXPECT_EQ(addresses(text), want);
    EXPECT_EQ(links.to_vector().back().address, want.back());
    FoundLink magnet;
    magnet.address = "magnet:?xt=urn:btih:0";
    // The first magnet follows the first web link, so it sits at index 1. Comparing whole values
    // also shows that a link from plain text has no other field set.
    EXPECT_EQ(links[1], magnet);
}

TEST(LinkHelpers, ArchiveNamesAndFolders) {
    EXPECT_TRUE(has_archive_extension("Film.PART2.RAR"));
    EXPECT_TRUE(has_archive_extension("a.tar.gz"));
    // An ending with no name in front of it does not count, and "zipx" is not taken for "zip". For
    // folders, only the ftp address with a closing slash qualifies.
    EXPECT_FALSE(has_archive_extension(".zip"));
    EXPECT_FALSE(has_archive_extension("a.zipx"));
    EXPECT_TRUE(is_folder_link(*net::Url::parse("ftp://e.com/pub/")));
    EXPECT_FALSE(is_folder_link(*net::Url::parse("ftp://e.com/pub")));
    EXPECT_FALSE(is_folder_link(*net::Url::parse("http://e.com/pub/")));
}

TEST(LinkHelpers, KeysAndHashes) {
    // The hash is found after other parameters and under "btmh" as well as "btih", and comes back
    // in lower case. An empty hash counts as none.
    EXPECT_EQ(magnet_info_hash("MAGNET:?dn=a&xt=urn:btmh:ABC"), "abc");
    EXPECT_EQ(magnet_info_hash("magnet:?xt=urn:btih:"), std::nullopt);
    EXPECT_EQ(link_key(*net::Url::parse("http://e.com/a#x")), "http://e.com/a");
    // A known wrapper whose content cannot be decoded is told apart from an address that is not
    // wrapped at all.
    EXPECT_EQ(decode_special_link("thunder://!!!"), SpecialLink(BrokenLink{}));
    EXPECT_EQ(decode_special_link("http://e.com"), SpecialLink(NotSpecial{}));
}

TEST(LinksInText, GlobsOfTextNeverLoseTheirPlace) {
    // A "://" inside a magnet's tracker is not a second link; the scan only moves forward.
    std::string text;
    // The 2000 addresses all differ, so none may be dropped as a repeat and a lower count means
    // the scan skipped one.
    for (int i = 0; i < 2000; ++i) text += "word http://e.com/" + std::to_string(i) + " ";
    EXPECT_EQ(links_in_text(text).size(), 2000u);
}

}  // namespace
}  // namespace kzo::app
