/*
 * Walks the site's free-download flow as a chain of requests. The file page gives a fid that
 * starts the timer, the timer's answer gives a sid that asks for the link, and the link's answer
 * gives the file's address. The handler stores no progress: ajax_step reads the current step from
 * the answer's address, so the addresses built here must keep the form it recognises.
 */
#include "engine/sites/rapidgator.hpp"

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/sites/site_base.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine::sites {

namespace {

using engine::SiteErrorKind;

engine::DownloadFailure not_taken() {
    return site_refusal(SiteErrorKind::NotTaken, std::string(kRapidgatorName));
}
engine::DownloadFailure needs_browser() {
    return site_refusal(SiteErrorKind::NeedsBrowser, std::string(kRapidgatorName));
}

// Empty text must be refused explicitly, as all_of accepts it. script_number relies on this to
// reject an assignment without digits.
bool is_digits(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The sid comes from the site's answer and goes into a query without encoding, so characters such
// as '&' and '#' must not get through.
bool is_token(std::string_view text) {
    return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The number a page script assigns: "var fid = 12345;" (spaces optional, quotes allowed).
std::optional<std::string> script_number(std::string_view page, std::string_view name) {
    // For "var fid = '12345';" the scan finds "fid", skips the space, needs '=', skips the space
    // and quote, and reads digits up to the closing quote: "12345".
    std::size_t at = 0;
    while ((at = page.find(name, at)) != std::string_view::npos) {
        std::size_t i = at + name.size();
        // The search position moves past the name first, so a failed match goes on to a later one
        // and the loop cannot stall.
        at = i;
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t')) ++i;
        if (i >= page.size() || page[i] != '=') continue;
        ++i;
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t' || page[i] == '\'' || page[i] == '"'))
            ++i;
        std::size_t end = i;
        while (end < page.size() && page[end] >= '0' && page[end] <= '9') ++end;
        // A match without a number does not end the search: in "fid == 5" the second '=' stands
        // where digits should be, so the next "fid" is tried.
        if (is_digits(page.substr(i, end - i))) return std::string(page.substr(i, end - i));
    }
    return std::nullopt;
}

// A missing member and one that is not an unsigned integer look the same to the caller: both give
// nullopt.
std::optional<std::uint64_t> json_count(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (!member) return std::nullopt;
    if (const auto* n = member->if_u64()) return *n;
    return std::nullopt;
}

class Rapidgator final : public SiteHandler {
  public:
    explicit Rapidgator(const SiteAddresses& addresses) : bases_(site_bases(addresses.rapidgator)) {}

    bool claims(const net::Url& url) const override { return on_any_site(url, bases_, true); }
    void rewrite(const net::Url&, SiteRequest&) const override {}
    bool wants_body(const net::Url& url, const net::HeaderPairs&) const override {
        return !ajax_step(url).empty();
    }

    SiteStep inspect(const SiteAnswer& answer) const override {
        // The two steps are recognised before the page test, because their JSON answers could
        // otherwise be returned as the file.
        const std::string step = ajax_step(answer.url);
        if (step == "AjaxStartTimer") return after_timer(answer);
        if (step == "AjaxGetDownloadLink") return after_link(answer);
        if (!is_page_answer(answer)) return SiteFile{};
        const auto* base = base_of(answer.url);
        const auto below = base ? path_below(answer.url, *base) : std::nullopt;
        // parts can only be non-empty when a base was found, so past the next test base is not
        // null.
        const auto parts = below ? path_segments(*below) : std::vector<std::string_view>{};
        if (parts.empty() || parts[0] != "file") return needs_browser();
        // The lowered copy serves the notice only; the fid is looked up in the page as written,
        // since script names are case-sensitive.
        const std::string lower = platform::to_ascii_lower(answer.body_prefix);
        if (lower.find("file not found") != std::string::npos) return net::fail::Status{404};
        const auto fid = script_number(answer.body_prefix, "fid");
        if (!fid) return not_taken();
        // Building on the base the page came from keeps the flow on the same one of the site's
        // addresses.
        return next_get(on_base(*base, "download/AjaxStartTimer?fid=" + *fid),
                        {{"X-Requested-With", "XMLHttpRequest"}});
    }

  private:
    // The pointer leads into bases_, which does not change after construction, so it holds as long
    // as the handler does. Null means the address is on none of the bases.
    const SiteBase* base_of(const net::Url& url) const {
        for (const auto& base : bases_) {
            if (on_site(url, base, true)) return &base;
        }
        return nullptr;
    }

    // Gives the step's name only for exactly "download/{step}", and an empty string for everything
    // else, including addresses off the site.
    std::string ajax_step(const net::Url& url) const {
        const auto* base = base_of(url);
        const auto below = base ? path_below(url, *base) : std::nullopt;
        if (!below) return {};
        const auto parts = path_segments(*below);
        if (parts.size() == 2 && parts[0] == "download" &&
            (parts[1] == "AjaxStartTimer" || parts[1] == "AjaxGetDownloadLink")) {
            return std::string(parts[1]);
        }
        return {};
    }

    SiteStep after_timer(const SiteAnswer& answer) const {
        const auto json = read_json_object(answer.body_prefix);
        if (!json) return not_taken();
        // "started" with a wait still to run (and the captcha after it) is what the site's page does.
        if (json_text(*json, "state") != "started") return not_taken();
        const auto sid = json_text(*json, "sid");
        if (!sid || !is_token(*sid)) return not_taken();
        // A missing "secs" counts as no wait, so 0 or none goes on to the link at once, while 30
        // is left to a browser.
        if (json_count(*json, "secs").value_or(0) > 0) return needs_browser();
        // Not null here: ajax_step had to find a base for this same address before inspect came to
        // this method.
        const auto* base = base_of(answer.url);
        return next_get(on_base(*base, "download/AjaxGetDownloadLink?sid=" + *sid),
                        {{"X-Requested-With", "XMLHttpRequest"}});
    }

    SiteStep after_link(const SiteAnswer& answer) const {
        const auto json = read_json_object(answer.body_prefix);
        if (!json || json_text(*json, "state") != "done") return not_taken();
        const auto link = json_text(*json, "url");
        if (!link) return needs_browser();  // the captcha page comes next
        const auto url = net::Url::join(answer.url, *link);
        // The link is resolved against the answer's address, so a relative one works too; the
        // result must still be http or https.
        if (!url || (url->scheme() != "http" && url->scheme() != "https")) return not_taken();
        return next_get(url->serialize());
    }

    std::vector<SiteBase> bases_;
};

}  // namespace

std::shared_ptr<const SiteHandler> rapidgator_handler(const SiteAddresses& addresses) {
    return std::make_shared<Rapidgator>(addresses);
}

}  // namespace kzo::engine::sites
