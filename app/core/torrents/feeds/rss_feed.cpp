/*
 * Turns the bytes of a fetched RSS or Atom document into a title and a list of articles, or into a
 * reason for refusing it. parse_feed checks the body size, counts "<" marks, parses, then walks
 * the tree, and only after that hands the root element to read_document. That function picks the
 * RSS or Atom reader by the root's name. The reader gathers one item into a Fields, which
 * add_article makes into an article or drops. No state is kept between calls.
 */
#include "app/core/torrents/feeds/rss_feed.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTorrentType = "application/x-bittorrent";

// Feeds choose their own namespace prefixes, so names are matched without them and in lower case:
// "torrent:contentLength" gives "contentlength". A name compared with the result must therefore be
// written in lower case.
std::string local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return platform::to_ascii_lower(name);
}

std::string trimmed(std::string_view text) {
    return std::string(platform::trim_unicode_space(text));
}

// The node's own text (its text and CDATA children), trimmed.
std::string own_text(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xml_node& part : node.children())
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
    return trimmed(text);
}

// Looks at direct children only and takes the first match in document order. With no match it
// returns the null node, which tests false.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    return {};
}

std::string child_text(const pugi::xml_node& node, std::string_view name) {
    const pugi::xml_node child = child_named(node, name);
    return child ? own_text(child) : std::string();
}

std::string attribute(const pugi::xml_node& node, const char* name) {
    return trimmed(node.attribute(name).value());
}

// ASCII digits after one optional "+", within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    // A lone "+" is empty by now. Text such as "-5", "1,024" or "12 MB" gives no number at all,
    // not the part that could be read.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one past the largest 64-bit value
    // and gives nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The attribute is compared whole and untrimmed, so a type followed by parameters does not match;
// a missing attribute reads as empty and does not match either.
bool torrent_type(const pugi::xml_node& node) {
    return platform::equal_ignoring_ascii_case(node.attribute("type").value(), kTorrentType);
}

// Runs of white space become one space, none at either end.
std::string normalised(std::string_view text) {
    std::string out;
    bool space = false;
    for (std::size_t at = 0; at < text.size();) {
        const platform::CodePoint cp = platform::next_code_point(text, at);
        const std::string_view bytes = text.substr(at, cp.length);
        at += cp.length;
        // A code point is white space if trimming it alone leaves nothing. The replacement
        // character skips that test and is kept as text.
        if (cp.value != platform::kReplacementCharacter && platform::trim_unicode_space(bytes).empty()) {
            // The space is only noted here and written before the next visible character, so runs
            // at either end vanish: "  A \t B " becomes "A B".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += bytes;
    }
    return out;
}

// What one item or entry has yielded so far. read_rss_item fills it by position, and most members
// are strings, so reordering them would compile and still put values in the wrong place.
struct Fields {
    std::string id, title, torrent, page, date;
    std::optional<std::uint64_t> size;
};

void add_article(std::vector<model::Article>& articles, Fields f) {
    model::Article a;
    a.title = normalised(f.title);
    // The id is what later readings recognise an article by, so the first non-empty of the feed's
    // id, torrent, page and tidied title stands in. It is copied before the moves below empty
    // those strings.
    for (const std::string* candidate : {&f.id, &f.torrent, &f.page, &a.title})
        if (!candidate->empty()) {
            a.id = *candidate;
            break;
        }
    // With none of the four there is nothing to recognise the article by, so it is dropped.
    if (a.id.empty()) return;
    a.torrent = std::move(f.torrent);
    a.page = std::move(f.page);
    a.date = std::move(f.date);
    a.size = f.size;
    articles.push_back(std::move(a));
}

// Walks the children once in document order. The first source of a torrent wins, whether
// enclosure, magneturi element or attr; later ones are passed over because each branch requires
// the torrent to be empty.
void read_rss_item(const pugi::xml_node& item, std::vector<model::Article>& articles) {
    Fields f{child_text(item, "guid"), child_text(item, "title"), {}, child_text(item, "link"), {}, {}};
    for (const pugi::xml_node& child : item.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = local_name(child);
        const bool attr = name == "attr";
        const std::string_view attr_name = attr ? child.attribute("name").value() : "";
        if (name == "enclosure") {
            const std::string url = attribute(child, "url");
            if (f.torrent.empty() && !url.empty() && (torrent_type(child) || looks_like_torrent_link(url))) {
                f.torrent = url;
                // The size belongs to the enclosure just taken. If its length is missing or
                // unreadable, a contentlength or size attr further on can still supply one.
                f.size = number(child.attribute("length").value());
            }
        } else if (name == "magneturi" && f.torrent.empty()) {
            f.torrent = own_text(child);
        } else if (name == "contentlength" && !f.size) {
            f.size = number(own_text(child));
        } else if (attr && attr_name == "magneturl" && f.torrent.empty()) {
            f.torrent = attribute(child, "value");
        } else if (attr && attr_name == "size" && !f.size) {
            f.size = number(child.attribute("value").value());
        }
    }
    // Some feeds give the torrent only as the item's link. That link then moves from page to
    // torrent, and the next line clears the page so the same address is not held as both.
    if (f.torrent.empty() && looks_like_torrent_link(f.page)) f.torrent = f.page;
    if (f.torrent == f.page) f.page.clear();
    f.date = child_text(item, "pubdate");
    if (f.date.empty()) f.date = child_text(item, "date");
    add_article(articles, std::move(f));
}

// Atom puts both the page and the torrent in link elements, told apart by type and address. The
// torrent test comes first, so a torrent link without a rel is not taken for the page.
void read_atom_entry(const pugi::xml_node& entry, std::vector<model::Article>& articles) {
    Fields f;
    for (const pugi::xml_node& link : entry.children()) {
        if (link.type() != pugi::node_element || local_name(link) != "link") continue;
        const std::string href = attribute(link, "href");
        const pugi::xml_attribute rel = link.attribute("rel");
        // A link without rel counts as "alternate", as the Atom format defines.
        const std::string_view relation = rel ? rel.value() : "alternate";
        if (f.torrent.empty() && !href.empty() && (torrent_type(link) || looks_like_torrent_link(href))) {
            f.torrent = href;
            f.size = number(link.attribute("length").value());
        } else if (relation == "alternate" && f.page.empty()) {
            f.page = href;
        }
    }
    f.date = child_text(entry, "updated");
    if (f.date.empty()) f.date = child_text(entry, "published");
    f.id = child_text(entry, "id");
    f.title = child_text(entry, "title");
    add_article(articles, std::move(f));
}

// The nodes under the document, and whether one of them declares a document type.
std::pair<std::size_t, bool> count_nodes(const pugi::xml_document& doc) {
    std::size_t nodes = 0;
    bool doctype = false;
    // Walks parent before children without recursion, so deeply nested markup cannot exhaust the
    // stack. From a last sibling it climbs until a node has a next one; reaching the document
    // itself ends the walk.
    pugi::xml_node at = doc.first_child();
    while (at) {
        ++nodes;
        doctype = doctype || at.type() == pugi::node_doctype;
        if (pugi::xml_node child = at.first_child()) {
            at = child;
            continue;
        }
        while (at != doc && !at.next_sibling()) at = at.parent();
        at = at == doc ? pugi::xml_node() : at.next_sibling();
    }
    return {nodes, doctype};
}

// The "<" that open markup, a comment, CDATA section or instruction counting once whatever it holds. A
// well-formed document without a document type has at most two for each node, so one far beyond the limit
// is refused before the parser builds its tree.
std::size_t tag_marks(std::string_view text) {
    // For example, "<a><!-- <b> --></a>" gives 3: the opening tag, the comment as a whole and the
    // closing tag.
    std::size_t marks = 0;
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        ++marks;
        std::string_view end;
        if (text.substr(at).starts_with("<!--"))
            end = "-->";
        else if (text.substr(at).starts_with("<![CDATA["))
            end = "]]>";
        else if (text.substr(at).starts_with("<?"))
            end = "?>";
        std::size_t next = at + 1;
        if (!end.empty()) {
            const std::size_t closed = text.find(end, at + 2);
            // An unclosed section swallows the rest of the text, so there are no further marks to
            // count.
            if (closed == std::string_view::npos) break;
            next = closed + end.size();
        }
        at = text.find('<', next);
    }
    return marks;
}

// The root decides the format: "feed" is Atom, "rss" and "rdf" are RSS, and anything else is
// refused by name, as in "<html>". An Atom feed without entries is still a good, empty reading.
std::expected<ReadFeed, JobFailure> read_document(const pugi::xml_node& root) {
    const std::string kind = local_name(root);
    ReadFeed feed;
    if (kind == "feed") {
        feed.title = child_text(root, "title");
        for (const pugi::xml_node& entry : root.children())
            if (entry.type() == pugi::node_element && local_name(entry) == "entry")
                read_atom_entry(entry, feed.articles);
        return feed;
    }
    if (kind != "rss" && kind != "rdf")
        return std::unexpected(engine::RunError::Message{"not an RSS or Atom feed ({element})",
                                                         {{"element", "<" + kind + ">"}}});
    const pugi::xml_node channel = child_named(root, "channel");
    if (!channel) return std::unexpected(CatalogueText{"an RSS feed without a channel"});
    feed.title = child_text(channel, "title");
    // RSS 1.0 puts its items beside the channel.
    for (const pugi::xml_node* parent : {&channel, &root})
        for (const pugi::xml_node& item : parent->children())
            if (item.type() == pugi::node_element && local_name(item) == "item")
                read_rss_item(item, feed.articles);
    return feed;
}

}  // namespace

bool looks_like_torrent_link(std::string_view text) {
    const std::string lower = platform::to_ascii_lower(platform::trim_unicode_space(text));
    if (lower.starts_with("magnet:?")) return true;
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
    // Query and fragment are cut off first, so "a.torrent?x=1" passes and "get?f=a.torrent" does
    // not.
    return std::string_view(lower).substr(0, lower.find_first_of("?#")).ends_with(".torrent");
}

std::expected<ReadFeed, JobFailure> parse_feed(std::string_view body) {
    // Only the XML reader's own words stay English in every language.
    auto refused = [](JobFailure failure) { return std::unexpected(std::move(failure)); };
    if (body.size() > kFeedLimit) return refused(CatalogueText{kFeedTooLarge});
    std::string text = platform::lossy_utf8(body);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    const engine::RunError::Message too_many{"more than {count} nodes",
                                             {{"count", fmt::format("{}", kFeedNodeLimit)}}};
    // Allows 400000 marks, two for each permitted node.
    if (tag_marks(text) > 2 * kFeedNodeLimit) return refused(too_many);
    pugi::xml_document doc;
    // parse_doctype keeps the declaration as a node, which parse_default would drop; without it
    // count_nodes could not report one. The encoding is fixed because the text has already been
    // decoded to UTF-8.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed)
        return refused(engine::RunError::Message{
            "{problem} at byte {offset}",
            {{"problem", parsed.description()}, {"offset", fmt::format("{}", parsed.offset)}}});
    const auto [nodes, doctype] = count_nodes(doc);
    if (doctype) return refused(CatalogueText{"a document type declaration is not allowed"});
    if (nodes > kFeedNodeLimit) return refused(too_many);
    const pugi::xml_node root = doc.document_element();
    if (!root) return refused(CatalogueText{"no root element"});
    return read_document(root);
}

}  // namespace kzo::app
