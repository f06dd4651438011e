// Which copied texts become a download offer: one link of a scheme the program downloads and of a file type
// it captures, or a magnet link; sentences, other types, broken or non-UTF-8 texts and anything copied
// while the option is off offer nothing.

#include "app/core/intake/handoffs/clipboard_links.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(ClipboardLinks, OnlyOneCapturedLinkIsOffered) {
    model::Settings settings = model::default_settings();
    struct Case {
        std::string text;
        std::optional<std::string> offered;
    };
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a";
    const Case cases[] = {
        {"https://example.org/files/setup.zip", "https://example.org/files/setup.zip"},
        {"HTTP://example.org/a%20b.mp3", "HTTP://example.org/a%20b.mp3"},
        {"ftp://ftp.example.org/pub/disk.iso", "ftp://ftp.example.org/pub/disk.iso"},
        {magnet, magnet},
        {"magnet:?dn=no-hash", std::nullopt},
        // FlashGet's form carries the address in base 64: [FLASHGET]https://example.org/f.zip[FLASHGET]
        {"flashget://W0ZMQVNIR0VUXWh0dHBzOi8vZXhhbXBsZS5vcmcvZi56aXBbRkxBU0hHRVRd&abc",
         "https://example.org/f.zip"},
        {"flashget://!!!", std::nullopt},
        {"see https://example.org/setup.zip", std::nullopt},
        {"https://example.org/setup.zip\nhttps://example.org/other.zip", std::nullopt},
        {"https://example.org/setup.zip\xe2\x80\x83", std::nullopt},  // an em space inside the text
        {"https://example.org/page.html", std::nullopt},
        {"https://example.org/", std::nullopt},
        {"file:///home/me/setup.zip", std::nullopt},
        {"javascript:alert(1)//a.zip", std::nullopt},
        {"https://example.org/\xef\xbf\xbd.zip", std::nullopt},  // a byte that was not UTF-8
        {"https://example.org/\xff.zip", std::nullopt},
        {"https://example.org/a\x01.zip", std::nullopt},
        {"https://example.org/" + std::string(kClipboardLinkLimit, 'a') + ".zip", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipboard_link(c.text, settings), c.offered) << c.text.substr(0, 80);

    settings.auto_types = "ISO";
    EXPECT_EQ(clipboard_link("https://example.org/setup.zip", settings), std::nullopt);
    EXPECT_EQ(clipboard_link("ftp://example.org/disk.iso", settings), "ftp://example.org/disk.iso");
    settings.clipboard_autostart = false;
    EXPECT_EQ(clipboard_link("ftp://example.org/disk.iso", settings), std::nullopt);
    EXPECT_EQ(clipboard_link(magnet, settings), std::nullopt);
}

}  // namespace
}  // namespace kzo::app
