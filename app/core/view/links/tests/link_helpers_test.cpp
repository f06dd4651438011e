/*
 * Checks the small rules that sort a text or request before a download is made: whether it is a
 * magnet, a torrent or a web address, and which queue and folder it goes to. Most tests are tables
 * of inputs with the expected answer. The torrent rules come in two strengths: a source is a
 * magnet or a local file that can be opened as it is, while a request may also be a web address
 * whose content is a torrent.
 */
#include "app/core/view/links/link_helpers.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

// Outer spaces, surrounding quotes and letter case do not matter, but ".torrent" must end the
// text, so "show.torrent.txt" fails. A text with an http or file scheme is refused despite its
// ending, and a magnet needs its "?".
TEST(LinkHelpers, TorrentSourcesAreMagnetsAndLocalFiles) {
    const std::pair<const char*, bool> cases[] = {
        {"magnet:?xt=urn:btih:abc", true},
        {"  MAGNET:?xt=urn:btih:abc ", true},
        {"magnet:xt", false},
        {"C:\\Users\\me\\Downloads\\show.torrent", true},
        {"\"C:\\Users\\me\\Downloads\\Show.TORRENT\"", true},
        {"/home/me/show.torrent", true},
        {"show.torrent", true},
        {"https://example.test/show.torrent", false},
        {"file:///home/me/show.torrent", false},
        {"/home/me/show.torrent.txt", false},
    };
    for (const auto& [text, source] : cases) EXPECT_EQ(torrent_source_of(text).has_value(), source) << text;
    EXPECT_EQ(torrent_source_of("magnet:?xt=1"), "magnet:?xt=1");
}

// Trimming covers Unicode spaces too: the bytes e2 80 83 are an em space. Only the outside is
// trimmed; the letter case and the escapes within come back unchanged. The magnet must begin the
// text, so one after a word or inside a query gives nothing.
TEST(LinkHelpers, MagnetLinksAreTrimmedAndNeedTheQuestionMark) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {" \t MAGNET:?xt=urn:btih:abc\r\n", "MAGNET:?xt=urn:btih:abc"},
        {"\xe2\x80\x83mAgNeT:?dn=a%20b\xe2\x80\x83", "mAgNeT:?dn=a%20b"},
        {"magnet:?", "magnet:?"},
        {"magnet:", std::nullopt},
        {"magnet:xt=urn:btih:abc", std::nullopt},
        {"x magnet:?xt=1", std::nullopt},
        {"https://example.test/?magnet:?", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, magnet] : cases) EXPECT_EQ(as_magnet_link(text), magnet) << text;
}

TEST(LinkHelpers, TorrentDownloadsByAddressNameOrType) {
    struct Case {
        const char* url;
        std::optional<std::string> name;
        std::optional<std::string> mime;
        bool torrent;
    };
    // Any one of the three signs is enough. The ending is looked for in the path, not the query,
    // so "get?f=a.torrent" fails, and an ftp address fails even with the right ending.
    const Case cases[] = {
        {"https://example.test/get/Show.TORRENT", {}, {}, true},
        {"http://example.test/get?id=7", "show.torrent", {}, true},
        {"http://example.test/get?id=7", {}, "Application/X-BitTorrent; charset=binary", true},
        {"http://example.test/get?id=7", {}, "application/octet-stream", false},
        {"http://example.test/get?f=a.torrent", {}, {}, false},
        {"ftp://example.test/show.torrent", {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_torrent_download(*net::Url::parse(c.url), c.name, c.mime), c.torrent) << c.url;

    // The intake asks for the address and then the final address.
    ipc::IpcRequest r;
    // One request is changed step by step. The final address is reset before the type is set, so
    // the last check passes by the type alone.
    r.url = "https://example.test/get?id=7";
    EXPECT_FALSE(is_torrent_request(r));
    r.final_url = "https://cdn.example.test/files/show.torrent";
    EXPECT_TRUE(is_torrent_request(r));
    r.final_url.reset();
    r.mime = "application/x-bittorrent";
    EXPECT_TRUE(is_torrent_request(r));
}

TEST(LinkHelpers, LinkAddresses) {
    // The outer spaces are trimmed away, while the one inside the path is encoded as "%20".
    EXPECT_EQ(parse_link_address("  https://example.test/a b ")->serialize(), "https://example.test/a%20b");
    EXPECT_FALSE(parse_link_address("not an address"));
    EXPECT_TRUE(web_link_address(" FTPES://example.test/a"));
    EXPECT_FALSE(web_link_address("mailto:me@example.test"));
    EXPECT_FALSE(web_link_address("file:///etc/passwd"));
    // The escaped slash must stay escaped: decoded, it would split one path segment into two.
    EXPECT_EQ(parse_final_address("https://example.test/a%2Fb")->path(), "/a%2Fb");
    EXPECT_FALSE(parse_final_address(""));
}

TEST(LinkHelpers, QueueAndFolderByName) {
    std::vector<model::Queue> queues(3);
    queues[0].name = "Main download queue";
    queues[1].name = "Synchronization queue";
    queues[2].name = "Night";
    EXPECT_EQ(queue_by_name(queues, "Night"), 2u);
    // Names are matched with their letter case, and a name that matches nothing, or an empty one,
    // falls back to index 0, the first queue.
    EXPECT_EQ(queue_by_name(queues, "night"), 0u);
    EXPECT_EQ(queue_by_name(queues, ""), 0u);

    model::Settings s;
    s.category_dirs = {{"General", "/data/General"}, {"Music", "/data/Music"}};
    const model::CategoryKind music{model::Category::Music, 0};
    ipc::IpcRequest r;
    // The folder is settled in order: the request's own folder, then General's when one folder
    // serves all or else the category's, then the fallback. Each step below changes one of these
    // inputs.
    EXPECT_EQ(request_save_folder(r, music, s, "/fallback"), "/data/Music");
    s.one_folder = true;
    EXPECT_EQ(request_save_folder(r, music, s, "/fallback"), "/data/General");
    r.dir = "/chosen";
    EXPECT_EQ(request_save_folder(r, music, s, "/fallback"), "/chosen");
    // With one_folder still set, General is looked up in an empty list, so only the fallback is
    // left.
    s.category_dirs.clear();
    r.dir.reset();
    EXPECT_EQ(request_save_folder(r, music, s, "/fallback"), "/fallback");
}

TEST(LinkHelpers, DriveFileAddresses) {
    // Both address forms that name a single file are accepted; a folder page and a document editor
    // page are not, though they carry an id as well.
    EXPECT_TRUE(is_drive_file_address("https://drive.google.com/file/d/1AbCdEfGhIjKlMnOp/view"));
    EXPECT_TRUE(is_drive_file_address("https://drive.google.com/uc?id=1AbCdEfGhIjKlMnOp&export=download"));
    EXPECT_FALSE(is_drive_file_address("https://drive.google.com/drive/folders/1AbCdEfGhIjKlMnOp"));
    EXPECT_FALSE(is_drive_file_address("https://docs.google.com/document/d/1AbCdEfGhIjKlMnOp/edit"));
    EXPECT_FALSE(is_drive_file_address("not an address"));
}

TEST(LinkHelpers, WebAddressesAndTorrentSources) {
    EXPECT_TRUE(is_web_address("HTTPS://example.test/a"));
    EXPECT_TRUE(is_web_address("ftpes://example.test/a"));
    EXPECT_FALSE(is_web_address("file:///etc/passwd"));
    // Without a scheme a text is not taken for a web address, however much it looks like a host
    // and path.
    EXPECT_FALSE(is_web_address("example.test/a"));
}

// A web address ending in ".torrent" is no torrent source but still goes the torrent route, which fetches it.
TEST(LinkHelpers, TorrentSourcesAndTorrentRequests) {
    struct Case {
        const char* url;
        bool source;
        bool request;
    };
    const Case cases[] = {
        {"Magnet:?xt=1", true, true},
        {" magnet:?xt=urn:btih:abc ", true, true},
        {"/home/me/Show.TORRENT", true, true},
        {"\"C:\\Users\\me\\show.torrent\"", true, true},
        {"http://example.test/a.TORRENT", false, true},
        {"https://example.test/get/show.torrent", false, true},
        {"ftp://example.test/show.torrent", false, false},
        {"http://example.test/a.torrent.mkv", false, false},
        {"file:///home/me/show.torrent", false, false},
    };
    // The source rule gets the bare text and the request rule a request holding only that text.
    // Each source in the table is also a request, and only the http and https rows are requests
    // without being sources.
    for (const Case& c : cases) {
        ipc::IpcRequest request;
        request.url = c.url;
        EXPECT_EQ(is_torrent_source(c.url), c.source) << c.url;
        EXPECT_EQ(is_torrent_request(request), c.request) << c.url;
    }
}

}  // namespace
}  // namespace kzo::app
