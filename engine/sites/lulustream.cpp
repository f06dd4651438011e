/*
 * Looks for a plain video file in a player page. player_files collects candidates from the page
 * text, and inspect makes the first usable one the next request. An answer that is not a page is
 * taken as the file, which is how the chain ends; a page without a usable candidate ends in the
 * needs-browser refusal.
 */
#include "engine/sites/lulustream.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/sites/site_base.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine::sites {

namespace {

engine::DownloadFailure needs_browser() {
    return site_refusal(engine::SiteErrorKind::NeedsBrowser, std::string(kLulustreamName));
}

// The quoted values of the player's `file:` keys, in page order.
std::vector<std::string> player_files(std::string_view page) {
    // This is a text scan, not a script parser, so values that are no videos can turn up; inspect
    // filters them.
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = page.find("file", at)) != std::string_view::npos) {
        std::size_t i = at + 4;
        // Moving past the word before the tests lets each "continue" below go on to the next match
        // instead of finding this one again.
        at = i;
        if (i < page.size() && (page[i] == '"' || page[i] == '\'')) ++i;  // "file": as JSON writes it
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t')) ++i;
        if (i >= page.size() || page[i] != ':') continue;
        ++i;
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t')) ++i;
        if (i >= page.size() || (page[i] != '"' && page[i] != '\'')) continue;
        const char quote = page[i];
        const auto end = page.find(quote, i + 1);
        // Without a closing quote the value is incomplete, so the scan stops with what it has.
        if (end == std::string_view::npos) break;
        out.emplace_back(page.substr(i + 1, end - i - 1));
        // Resuming at the closing quote keeps a "file" inside the value, as in "/file/a.mp4", from
        // being read as a key.
        at = end;
    }
    return out;
}

class Lulustream final : public SiteHandler {
  public:
    explicit Lulustream(const SiteAddresses& addresses) : bases_(site_bases(addresses.lulustream)) {}

    bool claims(const net::Url& url) const override { return on_any_site(url, bases_, true); }
    void rewrite(const net::Url&, SiteRequest&) const override {}
    bool wants_body(const net::Url&, const net::HeaderPairs&) const override { return false; }

    SiteStep inspect(const SiteAnswer& answer) const override {
        if (!is_page_answer(answer)) return SiteFile{};
        for (const auto& file : player_files(answer.body_prefix)) {
            const auto url = net::Url::join(answer.url, file);
            if (!url || (url->scheme() != "http" && url->scheme() != "https")) continue;
            // The extension comes from the path alone, so "/v/a.MP4?t=1" still counts as ".mp4".
            const auto ext = platform::to_ascii_lower(split_extension(url->path()).ext);
            if (ext == ".mp4" || ext == ".webm" || ext == ".mkv") return next_get(url->serialize());
        }
        return needs_browser();
    }

  private:
    std::vector<SiteBase> bases_;
};

}  // namespace

std::shared_ptr<const SiteHandler> lulustream_handler(const SiteAddresses& addresses) {
    return std::make_shared<Lulustream>(addresses);
}

}  // namespace kzo::engine::sites
