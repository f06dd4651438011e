// Reading pages: which are a server's folder index, and the links a page offers.

#include "engine/request/page_links.hpp"

#include <gtest/gtest.h>

#include "engine/request/html_tree.hpp"

namespace kzo::engine {
namespace {

// Either the title or the first h1 is enough, in upper or lower case. The same words in an h2, a
// paragraph or a second h1 do not count, so a page that merely mentions an index is not taken for
// one.
TEST(IsDirectoryListing, TheTitleOrFirstHeadingSaysSo) {
    struct Case {
        const char* html;
        bool listing;
    };
    const Case cases[] = {
        {"<html><head><title>Index of /pub/</title></head><body><h1>Index of /pub/</h1></body></html>", true},
        {"<title>INDEX OF /files</title>", true},
        {"<html><body><h1>Directory listing for /srv/</h1></body></html>", true},
        {"<html><head><title>My downloads</title></head><body><h1>Index of things</h1></body></html>", true},
        {"<html><head><title>My downloads</title></head><body><h1>Welcome</h1></body></html>", false},
        {"<html><body><h2>Index of /x</h2></body></html>", false},
        {"<html><body><p>Index of /x</p></body></html>", false},
        {"<html><body><h1>News</h1><h1>Index of /x</h1></body></html>", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_directory_listing(c.html), c.listing) << c.html;
}

TEST(PageLinks, LinksInPageOrderResolvedAndEachOnce) {
    struct Case {
        const char* name;
        const char* address;
        const char* html;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"relative and absolute",
         "http://h.test/dir/page.html",
         R"(<a href="a.zip">a</a> <a href="/top.bin">t</a> <a href="https://other.test/x?y=1">o</a>)",
         {"http://h.test/dir/a.zip", "http://h.test/top.bin", "https://other.test/x?y=1"}},
        {"base href",
         "http://h.test/dir/page.html",
         R"(<head><base href="http://cdn.test/files/"></head><a href="b.iso">b</a><area href="../c.img">)",
         {"http://cdn.test/files/b.iso", "http://cdn.test/c.img"}},
        {"media and magnets",
         "https://h.test/v/",
         R"(<video src="clip.webm"><source src="clip.mp4" type="video/mp4"></video>
            <a href="magnet:?xt=urn:btih:abc&dn=x">m</a>)",
         {"https://h.test/v/clip.webm", "https://h.test/v/clip.mp4", "magnet:?xt=urn:btih:abc&dn=x"}},
        {"repeats, fragments and the page itself",
         "http://h.test/p",
         R"(<a href="f.bin">1</a><a href="f.bin#part">2</a><a href="#top">top</a><a href="">self</a><a href="f.bin">3</a>)",
         {"http://h.test/f.bin"}},
        {"schemes that are not downloads",
         "http://h.test/",
         R"X(<a href="javascript:go()">j</a><a href="mailto:a@b.test">m</a><a href="data:text/plain,x">d</a>
            <a href="ftp://files.test/pub/x.tar">f</a><a href="  spaced.txt ">s</a><a>none</a>)X",
         {"ftp://files.test/pub/x.tar", "http://h.test/spaced.txt"}},
        {"broken markup",
         "http://h.test/",
         "<table><tr><td><a href=one.bin>one<td><a href='two.bin'>two</table><a href=\"three.bin\"",
         {"http://h.test/one.bin", "http://h.test/two.bin"}},
    };
    for (const auto& c : cases) {
        const PageLinks got = page_links(c.address, c.html);
        // The address comes back as it was given, even when a base href decides where the links
        // lead.
        EXPECT_EQ(got.address, c.address) << c.name;
        EXPECT_EQ(got.links, c.links) << c.name;
    }
}

// Even an absolute link is dropped when the page's own address can't be parsed; the caller sees an
// empty list, not an error.
TEST(PageLinks, AnUnreadablePageAddressGivesNoLinks) {
    EXPECT_TRUE(page_links("not an address", "<a href=\"http://h.test/a\">a</a>").links.empty());
}

TEST(PageLinks, NestingIsReadToItsLimitAndAHostilePageOnlyUpToThere) {
    // The div tags inside the script are text. Counted as elements, they would use up depth and
    // push deep.bin past the limit.
    std::string html = "<script>var s = '<div><div><div>';</script><ul>";
    // Items left open close each other, so a long list adds no depth.
    for (int i = 0; i < 3000; ++i) html += "<li><div><span>item</span></div>";
    html += "</ul>";
    // These divs stay open, so the link after them sits as deep as the limit still lets a link be
    // read. Lowering the limit in the reader without the constant would lose it.
    for (std::size_t i = 0; i < kMaxHtmlDepth - 2; ++i) html += "<div>";
    html += "<a href=\"deep.bin\">x</a>";
    // With 200000 more open divs the page is far beyond the limit. The call must still return,
    // keep the link found earlier and leave out the one behind them.
    for (int i = 0; i < 200000; ++i) html += "<div>";
    html += "<a href=\"lost.bin\">x</a>";
    const PageLinks got = page_links("http://h.test/", html);
    EXPECT_EQ(got.links, std::vector<std::string>{"http://h.test/deep.bin"});
}

}  // namespace
}  // namespace kzo::engine
