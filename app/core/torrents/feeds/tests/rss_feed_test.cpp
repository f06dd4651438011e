// Feeds as torrent sites write them: RSS 2.0 with enclosures, magnet elements and indexer attributes,
// RSS 1.0 with its items beside the channel, Atom with typed links; the documents a feed reader refuses
// (too large, too many nodes, a document type, not a feed); and the reader on damaged bytes.
#include <gtest/gtest.h>

#include <random>

#include "app/core/torrents/feeds/rss_feed.hpp"
#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

// Why the document is no feed, as the log says it.
std::string why(const std::expected<ReadFeed, JobFailure>& read) {
    // Empty for a document that was read, so comparing it with an expected refusal also fails when
    // the document was wrongly accepted.
    return read ? std::string() : job_failure_log_text(read.error());
}

// Fills the article by position, so the parameters must keep the order of the fields in
// model::Article. What a case leaves out is expected to be empty, or no size at all.
model::Article article(std::string id, std::string title, std::string torrent, std::string page = "",
                       std::string date = "", std::optional<std::uint64_t> size = std::nullopt) {
    return {std::move(id), std::move(title), std::move(torrent), std::move(page), std::move(date), size};
}

const std::string kRss2 = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:torznab="http://torznab.com/schemas/2015/feed">
<channel><title>  Show feed </title>
<item><title>  Show
  S01E02  </title><guid>g1</guid><link>https://site.example/page/1</link>
  <enclosure url=" https://site.example/get/1.torrent " length="1234" type="application/octet-stream"/>
  <PubDate> Mon, 02 Jan 2026 10:00:00 GMT </PubDate></item>
<item><title>Magnet first</title><contentLength>77</contentLength>
  <magnetURI> magnet:?xt=urn:btih:aaaa </magnetURI>
  <enclosure url="https://site.example/get/2.torrent" length="999"/></item>
<item><title>Typed</title><enclosure url="https://site.example/download?id=5" type="Application/X-BitTorrent"
  length="12x"/><dc:date xmlns:dc="http://purl.org/dc/elements/1.1/">2026-01-03</dc:date></item>
<item><title>Podcast</title><link>https://site.example/ep</link>
  <enclosure url="https://site.example/ep.mp3" type="audio/mpeg" length="5000"/></item>
<item><title>Direct</title><link>https://t.example/a.TORRENT?key=1#top</link></item>
<item><description>nothing to name it by</description></item>
<item><title><![CDATA[Indexer <b>one</b>]]></title>
  <torznab:attr name="size" value="+42"/><torznab:attr name="magneturl" value=" magnet:?xt=urn:btih:bbbb "/>
  <torznab:attr name="size" value="43"/></item>
</channel></rss>)";

// The items stand beside the channel, and the empty items element inside it is not an article. A
// magnet in the link counts as the torrent and leaves the page empty; an ordinary link is only the
// page.
const std::string kRss1 = R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
<channel><title>Old style</title><items/></channel>
<item><title>First</title><link>magnet:?xt=urn:btih:cccc</link></item>
<item><title>Second</title><link>https://old.example/2</link></item>
</rdf:RDF>)";

// The first alternate link becomes the page and the later one is ignored. The second entry has no
// id, type or rel: its magnet link is taken as the torrent, the other link as the page, and the
// published date serves where updated is missing.
const std::string kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Atom side</title>
<entry><title>Entry one</title><id>urn:one</id><updated>2026-02-01T00:00:00Z</updated>
  <link rel="alternate" href="https://atom.example/1"/>
  <link rel="enclosure" type="application/x-bittorrent" href="https://atom.example/get?1" length="2048"/>
  <link rel="alternate" href="https://atom.example/other"/></entry>
<entry><title>Entry two</title><published>2026-02-02</published>
  <link href=" magnet:?xt=urn:btih:dddd "/><link href="https://atom.example/2"/></entry>
</feed>)";

TEST(ParseFeed, TheThreeFormatsGiveTheirArticlesInDocumentOrder) {
    struct Case {
        const std::string* xml;
        ReadFeed want;
    };
    // The expected ids show the order of choice: the guid or id when there is one ("g1"), else the
    // torrent's address ("Typed"), else the page ("Podcast").
    const Case cases[] = {
        {&kRss2,
         {"Show feed",
          {article("g1", "Show S01E02", "https://site.example/get/1.torrent", "https://site.example/page/1",
                   "Mon, 02 Jan 2026 10:00:00 GMT", 1234),
           article("magnet:?xt=urn:btih:aaaa", "Magnet first", "magnet:?xt=urn:btih:aaaa", "", "", 77),
           article("https://site.example/download?id=5", "Typed", "https://site.example/download?id=5", "",
                   "2026-01-03"),
           article("https://site.example/ep", "Podcast", "", "https://site.example/ep"),
           article("https://t.example/a.TORRENT?key=1#top", "Direct",
                   "https://t.example/a.TORRENT?key=1#top"),
           article("magnet:?xt=urn:btih:bbbb", "Indexer <b>one</b>", "magnet:?xt=urn:btih:bbbb", "", "",
                   42)}}},
        {&kRss1,
         {"Old style",
          {article("magnet:?xt=urn:btih:cccc", "First", "magnet:?xt=urn:btih:cccc"),
           article("https://old.example/2", "Second", "", "https://old.example/2")}}},
        {&kAtom,
         {"Atom side",
          {article("urn:one", "Entry one", "https://atom.example/get?1", "https://atom.example/1",
                   "2026-02-01T00:00:00Z", 2048),
           article("magnet:?xt=urn:btih:dddd", "Entry two", "magnet:?xt=urn:btih:dddd",
                   "https://atom.example/2", "2026-02-02")}}},
    };
    for (const Case& c : cases) {
        auto read = parse_feed(*c.xml);
        ASSERT_TRUE(read) << why(read);
        EXPECT_EQ(read->title, c.want.title);
        // Must stop the test on a mismatch, as the loop below indexes both lists. It also shows
        // that the item with only a description is dropped: kRss2 has seven items and six
        // articles.
        ASSERT_EQ(read->articles.size(), c.want.articles.size()) << c.want.title;
        for (std::size_t i = 0; i < c.want.articles.size(); ++i)
            EXPECT_EQ(read->articles[i], c.want.articles[i]) << c.want.title << " #" << i;
    }
}

TEST(ParseFeed, DocumentsThatAreNoFeedSayWhy) {
    struct Case {
        std::string xml;
        std::string error;  // empty: any text of the XML reader
    };
    // The refusal names the root element without its prefix and in lower case, so x:Feeds appears
    // as feeds. Both document types are refused for the declaration itself, whether it defines
    // nested entities or points to a local file. The last three documents are cut short, empty or
    // binary.
    const Case cases[] = {
        {"<html><body>login first</body></html>", "not an RSS or Atom feed (<html>)"},
        {"<x:Feeds xmlns:x='urn:x'/>", "not an RSS or Atom feed (<feeds>)"},
        {"<rss version='2.0'><item><title>a</title></item></rss>", "an RSS feed without a channel"},
        {"<!DOCTYPE rss [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]><rss><channel>"
         "<title>&b;</title></channel></rss>",
         "a document type declaration is not allowed"},
        {"<!DOCTYPE rss SYSTEM 'file:///etc/passwd'><rss><channel/></rss>",
         "a document type declaration is not allowed"},
        {"<rss><channel><title>cut", ""},
        {"", ""},
        {"\x89PNG\r\n\x1a\n", ""},
    };
    for (const Case& c : cases) {
        auto read = parse_feed(c.xml);
        ASSERT_FALSE(read) << c.xml;
        // The XML reader's own wording is not fixed here, only that a reason is given.
        if (c.error.empty())
            EXPECT_FALSE(why(read).empty()) << c.xml;
        else
            EXPECT_EQ(why(read), c.error);
    }
}

// A channel of `items` empty elements after `pad` bytes of comment.
std::string padded_feed(std::size_t items, std::size_t total) {
    std::string head = "<rss><channel><title>big</title>";
    std::string tail;
    for (std::size_t i = 0; i < items; ++i) tail += "<x/>";
    tail += "</channel></rss>";
    const std::size_t frame = head.size() + tail.size() + 7;  // "<!--" and "-->"
    // Pads the document to exactly `total` bytes. With no items the frame is 32 + 16 + 7 = 55
    // bytes, so 5242880 asks for 5242825 of padding. A total below the frame, such as 0, means no
    // padding; without the test the unsigned subtraction would wrap to a huge length.
    return head + "<!--" + std::string(total > frame ? total - frame : 0, 'c') + "-->" + tail;
}

TEST(ParseFeed, FiveMebibytesAndTwoHundredThousandNodesAtMost) {
    const std::string exact = padded_feed(0, kFeedLimit);
    ASSERT_EQ(exact.size(), kFeedLimit);
    auto read = parse_feed(exact);
    ASSERT_TRUE(read) << why(read);
    EXPECT_EQ(read->title, "big");
    // White space after the root element is legal XML, so the one extra byte can be refused only
    // for the size.
    EXPECT_EQ(why(parse_feed(exact + " ")), "larger than a feed can be");

    // rss, channel, title and its text: four nodes besides the items (a comment is not kept).
    EXPECT_TRUE(parse_feed(padded_feed(kFeedNodeLimit - 4, 0)));
    // 199997 items and the four other nodes make 200001, one past the limit; the document before
    // it had exactly 200000.
    EXPECT_EQ(why(parse_feed(padded_feed(kFeedNodeLimit - 3, 0))), "more than 200000 nodes");
    // Far beyond the limit: refused before a tree is built.
    EXPECT_EQ(why(parse_feed(padded_feed(kFeedNodeLimit * 2 + 1, 0))), "more than 200000 nodes");
    // Markup inside CDATA is text: a long description does not count against the limit.
    std::string html;
    // Counted as elements with their text, these would be 400000 nodes. At 8 bytes each they come
    // to 1600000 bytes, so the size limit stays out of the way.
    for (std::size_t i = 0; i < kFeedNodeLimit; ++i) html += "<b>x</b>";
    auto described = parse_feed("<rss><channel><item><title>t</title><description><![CDATA[" + html +
                                "]]></description></item></channel></rss>");
    ASSERT_TRUE(described) << why(described);
    EXPECT_EQ(described->articles.size(), 1u);
}

TEST(ParseFeed, ARefusalIsShownInTheInterfaceLanguageWhereTheCatalogueHasIt) {
    struct Case {
        std::string document;
        std::string english;
        std::string german;
    };
    // The first document is one byte past the size limit, and the second has 200004 nodes, four
    // past the other limit.
    const Case cases[] = {
        {padded_feed(0, kFeedLimit + 1), "larger than a feed can be", "größer, als ein Feed sein darf"},
        {padded_feed(kFeedNodeLimit, 0), "more than 200000 nodes", "mehr als 200000 Knoten"},
        {"<html/>", "not an RSS or Atom feed (<html>)", "kein RSS- oder Atom-Feed (<html>)"},
        {"<rss version='2.0'/>", "an RSS feed without a channel", "ein RSS-Feed ohne Kanal"},
    };
    for (const Case& c : cases) {
        const auto read = parse_feed(c.document);
        // Ends the test before the language is switched, so a failure here does not leave German
        // active for the tests that follow.
        ASSERT_FALSE(read) << c.english;
        EXPECT_EQ(job_failure_text(read.error()), c.english);
        // The same error value is worded again after the switch, without parsing anew: a failure
        // takes its language when it is shown, not when it arises. The log's text stays English.
        i18n::apply_language_choice("de");
        EXPECT_EQ(job_failure_text(read.error()), c.german);
        EXPECT_EQ(job_failure_log_text(read.error()), c.english);
        // The active language is shared by the whole program, so the next case, which expects
        // English first, depends on this reset.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// The declared ISO-8859-1 is not applied: the byte E9, an e with an acute accent there, is not
// valid UTF-8 before a space and becomes U+FFFD, the bytes EF BF BD. The last check also shows
// that a feed without entries is still a feed.
TEST(ParseFeed, OnlyUtf8IsReadAndOtherBytesBecomeReplacementCharacters) {
    auto read = parse_feed(
        "<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\xE9 S01E01</title>"
        "<guid>1</guid></item></channel></rss>");
    ASSERT_TRUE(read) << why(read);
    ASSERT_EQ(read->articles.size(), 1u);
    EXPECT_EQ(read->articles[0].title, "Caf\xEF\xBF\xBD S01E01");
    // A byte-order mark before the declaration is no fault.
    EXPECT_TRUE(parse_feed("\xEF\xBB\xBF<?xml version='1.0'?><feed/>"));
}

TEST(LooksLikeTorrentLink, MagnetsAndWebAddressesOfTorrentFiles) {
    // Outer spaces and letter case do not matter. A web address counts by the end of its path, so
    // x.torrent?y=1 passes while get?f=x.torrent does not, and .torrent.html is another ending. A
    // magnet needs the question mark right after the colon.
    const std::pair<const char*, bool> cases[] = {
        {" MAGNET:?xt=urn:btih:1 ", true},
        {"https://a.example/x.torrent", true},
        {"http://a.example/x.Torrent?y=1", true},
        {"https://a.example/x.torrent#f", true},
        {"https://a.example/get?f=x.torrent", false},
        {"ftp://a.example/x.torrent", false},
        {"magnet:xt=urn:btih:1", false},
        {"https://a.example/x.torrent.html", false},
        {"", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(looks_like_torrent_link(text), want) << text;
}

TEST(ParseFeed, DamagedFeedsGiveArticlesOrAnErrorAndNeverCrash) {
    // The fixed seed gives the same sequence of numbers in each run, so a document that fails can
    // be met again.
    std::mt19937 gen(20261228);
    // Characters with a meaning in XML, and two bytes that are not valid UTF-8 on their own.
    const std::string marks = "<>&;/\"'=![]-?\x80\xFF\n";
    const std::string* sources[] = {&kRss2, &kRss1, &kAtom};
    // Each of the three sources gets 2000 rounds, and each round starts from an undamaged copy.
    for (int round = 0; round < 6000; ++round) {
        std::string text = *sources[round % 3];
        const int edits = 1 + static_cast<int>(gen() % 8);
        // One to eight edits. The test for an empty text protects the remainder below, since
        // dividing by a size of zero is undefined.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = gen() % text.size();
            switch (gen() % 4) {
                case 0:
                    text[at] = marks[gen() % marks.size()];
                    break;
                case 1:
                    text.erase(at, 1 + gen() % 16);
                    break;
                case 2:
                    text.insert(at, 1, marks[gen() % marks.size()]);
                    break;
                default:
                    // Copies up to 63 bytes from anywhere in the text to another place, which can
                    // repeat or wrongly nest tags. substr makes its own copy first and stops at
                    // the end of the text.
                    text.insert(at, text.substr(gen() % text.size(), gen() % 64));
                    break;
            }
        }
        auto read = parse_feed(text);
        if (!read) {
            EXPECT_FALSE(why(read).empty());
            continue;
        }
        // What must hold for an article however damaged its source: it has an id, and its title
        // has no two spaces in a row, because white space is folded.
        for (const model::Article& a : read->articles) {
            EXPECT_FALSE(a.id.empty());
            EXPECT_EQ(a.title.find("  "), std::string::npos);
        }
    }
    // Pure noise of 0 to 511 bytes, where hardly anything resembles a feed. The result is ignored;
    // the parser only has to return.
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(gen() % 512, '\0');
        for (char& c : bytes) c = static_cast<char>(gen());
        (void)parse_feed(bytes);
    }
}

}  // namespace
}  // namespace kzo::app
