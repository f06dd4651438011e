/*
 * Parses a page's HTML to tell whether it is a folder index and to collect its links. Collecting
 * walks the tree twice: first for the base address, then for the links, each of which is resolved,
 * filtered and checked against those already taken.
 */
#include "engine/request/page_links.hpp"

#include <optional>
#include <set>

#include "engine/net/addresses/url.hpp"
#include "engine/request/html_tree.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// A plain substring test, so the words count anywhere in the text: "Files - Index of /pub/"
// matches.
bool says_listing(std::string_view text) {
    const std::string lower = platform::to_ascii_lower(text);
    return lower.find("index of") != std::string::npos ||
           lower.find("directory listing") != std::string::npos;
}

bool kept_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

std::string without_fragment(std::string text) {
    const auto hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    return text;
}

}  // namespace

bool is_directory_listing(std::string_view html) {
    const HtmlTree tree(html);
    if (const auto title = tree.first_text("title"); title && says_listing(*title)) return true;
    // Asked whenever the title is missing or does not match, so an unrelated title does not rule a
    // listing out.
    const auto heading = tree.first_text("h1");
    return heading && says_listing(*heading);
}

PageLinks page_links(std::string_view address, std::string_view html) {
    PageLinks out;
    out.address = std::string(address);
    const auto page = net::Url::parse(address);
    if (!page) return out;
    const HtmlTree tree(html);
    // Settled before any link is resolved, because links are joined against it. A base whose href
    // cannot be joined leaves this empty, and the next base element is tried.
    std::optional<net::Url> base;
    tree.each_element([&](const HtmlElement& element) {
        if (base || element.tag() != "base") return;
        if (const auto href = element.attribute("href"))
            base = net::Url::join(*page, platform::trim_ascii_whitespace(*href));
    });
    const net::Url& against = base ? *base : *page;
    // Taken from the page's own address, not the base. Without a base, "#top" resolves to the
    // page, loses its fragment and equals this, so it is dropped.
    const std::string self = without_fragment(page->serialize());
    std::set<std::string, std::less<>> seen;
    auto add = [&](std::string_view reference) {
        reference = platform::trim_ascii_whitespace(reference);
        if (reference.empty()) return;
        std::string link;
        // Magnet links skip the join, the scheme filter and the fragment cut; only the prefix test
        // ignores letter case.
        if (platform::to_ascii_lower(reference.substr(0, 7)) == "magnet:") {
            link = std::string(reference);
        } else {
            const auto url = net::Url::join(against, reference);
            if (!url || !kept_scheme(url->scheme())) return;
            link = without_fragment(url->serialize());
            if (link == self) return;
        }
        if (seen.insert(link).second) out.links.push_back(std::move(link));
    };
    tree.each_element([&](const HtmlElement& element) {
        const auto tag = element.tag();
        if (tag == "a" || tag == "area") {
            if (const auto href = element.attribute("href")) add(*href);
        } else if (tag == "video" || tag == "source") {
            if (const auto src = element.attribute("src")) add(*src);
        }
    });
    return out;
}

}  // namespace kzo::engine
