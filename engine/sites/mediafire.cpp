/*
 * Follows the download button of a file page. The walk over the page looks for an address in the
 * button, first written out and then base64-encoded, and inspect makes it the next request. The
 * file's own answer is not a page and is accepted as it is.
 */
#include "engine/sites/mediafire.hpp"

#include "engine/failure/records.hpp"
#include "engine/request/html_tree.hpp"
#include "engine/sites/site_base.hpp"
#include "platform/secrets/seal.hpp"

namespace kzo::engine::sites {

namespace {

// Resolves a relative reference against the page, and gives nullopt for schemes other than http
// and https, so a "javascript:" link is not taken for the file.
std::optional<std::string> web_address(const net::Url& page, std::string_view reference) {
    const auto url = net::Url::join(page, reference);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    return url->serialize();
}

class Mediafire final : public SiteHandler {
  public:
    explicit Mediafire(const SiteAddresses& addresses) : base_(site_base(addresses.mediafire)) {}

    bool claims(const net::Url& url) const override { return base_ && on_site(url, *base_, true); }
    void rewrite(const net::Url&, SiteRequest&) const override {}
    bool wants_body(const net::Url&, const net::HeaderPairs&) const override { return false; }

    SiteStep inspect(const SiteAnswer& answer) const override {
        if (!is_page_answer(answer)) return SiteFile{};
        // The site's page for removed or blocked files.
        if (answer.url.path() == "/error.php") return net::fail::Status{404};
        const HtmlTree tree(answer.body_prefix);
        std::optional<std::string> target;
        tree.each_element([&](const HtmlElement& element) {
            // The return leaves only the current element and the walk goes on, so a target already
            // found must be guarded here from later buttons.
            if (target || element.tag() != "a" || element.attribute("id") != "downloadButton") return;
            if (const auto href = element.attribute("href")) target = web_address(answer.url, *href);
            if (target) return;
            // Reached only when href is missing or no web address, for example
            // "javascript:void(0)". The decoded text passes the same scheme test as href.
            if (const auto scrambled = element.attribute("data-scrambled-url")) {
                if (const auto plain = platform::base64_decode(*scrambled))
                    target = web_address(answer.url, *plain);
            }
        });
        // A button that leads back to the page would only loop.
        if (!target || *target == answer.url.serialize()) {
            return site_refusal(engine::SiteErrorKind::NotTaken, std::string(kMediafireName));
        }
        // The comparison above read the target, so it can be moved out only now.
        return next_get(std::move(*target));
    }

  private:
    std::optional<SiteBase> base_;
};

}  // namespace

std::shared_ptr<const SiteHandler> mediafire_handler(const SiteAddresses& addresses) {
    return std::make_shared<Mediafire>(addresses);
}

}  // namespace kzo::engine::sites
