/*
 * Builds requests as they are handed in, reads each with read_handed_link and checks the kind, the
 * trimmed text, the parsed address and the sender's label. The table also puts every request
 * through is_torrent_request, so the two ways of recognising a torrent cannot drift apart.
 */
#include "app/core/view/links/handed_link.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/view/links/link_helpers.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// The kind a handed-in text is read as agrees with the rules the intake asked one by one before.
TEST(HandedLink, ReadsTheKindOnce) {
    struct Case {
        std::string url;
        // Sets the fields beside the address. It runs after the url is filled in and before the
        // request is read.
        std::function<void(ipc::IpcRequest&)> more;
        LinkKind kind;
    };
    const auto none = [](ipc::IpcRequest&) {};
    // An address such as "get?id=1" says nothing about a torrent by itself; the name, the type or
    // the final address each suffice to make it one. A type still matches with "; charset=binary"
    // behind it.
    const std::vector<Case> cases = {
        {"https://example.com/a.bin", none, LinkKind::File},
        {"  FTP://example.com/a.bin\t", none, LinkKind::File},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", none, LinkKind::Magnet},
        {" Magnet:?xt=urn:btih:x", none, LinkKind::Magnet},
        {"/home/user/a.torrent", none, LinkKind::Torrent},
        {"\"/home/user/my file.TORRENT\"", none, LinkKind::Torrent},
        {"C:\\files\\a.torrent", none, LinkKind::Torrent},
        {"https://example.com/a.torrent", none, LinkKind::Torrent},
        {"https://example.com/get?id=1", [](ipc::IpcRequest& r) { r.name = "x.torrent"; }, LinkKind::Torrent},
        {"https://example.com/get?id=2",
         [](ipc::IpcRequest& r) { r.mime = "application/x-bittorrent; charset=binary"; }, LinkKind::Torrent},
        {"https://example.com/get?id=3",
         [](ipc::IpcRequest& r) { r.final_url = "https://cdn.example.com/b.torrent"; }, LinkKind::Torrent},
        {"https://example.com/watch?v=1",
         [](ipc::IpcRequest& r) { r.video_page = "https://example.com/watch?v=1"; }, LinkKind::VideoPage},
        {"mailto:someone@example.com", none, LinkKind::Other},
        {"http://", none, LinkKind::Other},
        {"just words", none, LinkKind::Other},
        {"", none, LinkKind::Other},
    };
    for (const Case& c : cases) {
        ipc::IpcRequest r;
        r.url = c.url;
        c.more(r);
        const HandedLink link = read_handed_link(r);
        EXPECT_EQ(link.kind, c.kind) << c.url;
        EXPECT_EQ(link.text, std::string(platform::trim_unicode_space(c.url))) << c.url;
        // The torrent rule the intake still offers for a whole request says the same.
        EXPECT_EQ(is_torrent_request(r), c.kind == LinkKind::Torrent || c.kind == LinkKind::Magnet) << c.url;
        // A torrent counts as web only when it has to be fetched over http or https. A local path
        // and a magnet do not.
        EXPECT_EQ(link.is_web(), c.kind == LinkKind::File || c.kind == LinkKind::VideoPage ||
                                     (c.kind == LinkKind::Torrent && link.scheme().starts_with("http")))
            << c.url;
    }
}

TEST(HandedLink, KeepsTheAddressAndWhoSentIt) {
    ipc::IpcRequest r;
    r.url = " https://User:pw@Example.COM:443/a%20b/../c.bin ";
    r.client = std::string(ipc::kBrowserClient);
    const HandedLink link = read_handed_link(r);
    ASSERT_TRUE(link.address);
    // The host is lowercased, port 443 is dropped as the default of https, and "a%20b/.." cancels
    // out, leaving "/c.bin". The user name and password keep their letter case.
    EXPECT_EQ(link.address->serialize(), "https://User:pw@example.com/c.bin");
    EXPECT_EQ(link.scheme(), "https");
    EXPECT_EQ(link.source, "from the browser");
    EXPECT_EQ(link_kind_name(link.kind), "file");
}

}  // namespace
}  // namespace kzo::app
