/*
 * Turns a share address into a download link through a chain of API requests. rewrite swaps the
 * page for the request that opens a guest account; inspect reads each answer and gives the next
 * step, first the content's details, then the file's link. The handler is const and stores nothing
 * between steps: what the next one needs travels in the address's fragment, which HTTP doesn't
 * send, first the content id and then the token. Answers that can't be used end as not_taken, and
 * those that need the site's own pages as needs_browser.
 */
#include "engine/sites/gofile.hpp"

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/sites/site_base.hpp"

namespace kzo::engine::sites {

namespace {

using engine::SiteErrorKind;

// Accepts 1 to 256 letters, digits, '-' or '_'. Ids and tokens are put unescaped into paths,
// fragments, a header and a cookie, so characters such as '/', '#', ';' or a line break must not
// get through.
bool is_token(std::string_view text) {
    return !text.empty() && text.size() <= 256 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// An address without a fragment gives an empty text, which is_token refuses, so the step that
// needed it ends as not_taken.
std::string fragment_of(const net::Url& url) {
    return url.parts().fragment.value_or("");
}

engine::DownloadFailure not_taken() {
    return site_refusal(SiteErrorKind::NotTaken, std::string(kGofileName));
}
engine::DownloadFailure needs_browser() {
    return site_refusal(SiteErrorKind::NeedsBrowser, std::string(kGofileName));
}

class Gofile final : public SiteHandler {
  public:
    explicit Gofile(const SiteAddresses& addresses)
        : site_(site_base(addresses.gofile)),
          api_(site_base(addresses.gofile_api)),
          website_token_(addresses.gofile_website_token) {}

    bool claims(const net::Url& url) const override {
        return (site_ && on_site(url, *site_, true)) || (api_ && on_site(url, *api_, false));
    }

    void rewrite(const net::Url& url, SiteRequest& request) const override {
        const auto id = content_id(url);
        if (!id || !api_) return;
        // A guest account first; its token is what the content API asks for.
        request.address = on_base(*api_, "accounts#" + *id);
        request.body = std::string();
    }

    // inspect parses the API's answers from their body, so a body is asked for on the API's
    // addresses alone.
    bool wants_body(const net::Url& url, const net::HeaderPairs&) const override {
        return api_ && on_site(url, *api_, false);
    }

    SiteStep inspect(const SiteAnswer& answer) const override {
        // The API's answers are told apart by their path, accounts or contents with an id. This
        // comes first, so that an unknown API answer is refused and never passed on as a file.
        if (api_ && on_site(answer.url, *api_, false)) {
            const auto below = path_below(answer.url, *api_);
            const auto parts = below ? path_segments(*below) : std::vector<std::string_view>{};
            if (parts.size() == 1 && parts[0] == "accounts") return after_account(answer);
            if (parts.size() == 2 && parts[0] == "contents") return after_contents(answer, parts[1]);
            return not_taken();
        }
        // An answer from a share address itself is the site's page, never the file, whatever type
        // it claims.
        if (content_id(answer.url)) return needs_browser();
        if (is_page_answer(answer)) return needs_browser();
        return SiteFile{};
    }

  private:
    std::optional<std::string> content_id(const net::Url& url) const {
        if (!site_ || !on_site(url, *site_, false)) return std::nullopt;
        const auto below = path_below(url, *site_);
        if (!below) return std::nullopt;
        const auto parts = path_segments(*below);
        // Exactly two segments are taken: /d/Ab12 gives Ab12, while /d and /d/Ab12/x give nothing.
        if (parts.size() != 2 || parts[0] != "d" || !is_token(parts[1])) return std::nullopt;
        return std::string(parts[1]);
    }

    SiteStep after_account(const SiteAnswer& answer) const {
        const std::string id = fragment_of(answer.url);
        const auto json = read_json_object(answer.body_prefix);
        if (!is_token(id) || !json || json_text(*json, "status") != "ok") return not_taken();
        const json::Value* data = json->find("data");
        const auto token = data ? json_text(*data, "token") : std::nullopt;
        if (!token || !is_token(*token)) return not_taken();
        net::HeaderPairs headers{{"Authorization", "Bearer " + *token}};
        // inspect has checked api_ before it calls this. The token goes out twice: in the header
        // for this request, and in the fragment for after_contents, which sees only the answer.
        return next_get(
            on_base(*api_, "contents/" + id + "?wt=" + encode_segment(website_token_) + "#" + *token),
            std::move(headers));
    }

    SiteStep after_contents(const SiteAnswer& answer, std::string_view) const {
        const std::string token = fragment_of(answer.url);
        const auto json = read_json_object(answer.body_prefix);
        if (!is_token(token) || !json) return not_taken();
        const auto status = json_text(*json, "status").value_or("");
        // Passwords, premium-only content and the site's own checks are for its pages.
        if (status == "error-passwordRequired" || status == "error-notPremium" ||
            status == "error-notPublic") {
            return needs_browser();
        }
        // Gives the same failure as an HTTP 404, though the API says it in the JSON.
        if (status == "error-notFound") return net::fail::Status{404};
        if (status != "ok") return not_taken();
        const json::Value* data = json->find("data");
        if (!data || !data->is_object()) return not_taken();
        const json::Value* file = data;
        if (json_text(*data, "type") == "folder") {
            // A folder of exactly one file stands for that file; more need a choice.
            const json::Value* children = data->find("children");
            const json::Members* members = children ? children->if_object() : nullptr;
            // An empty folder or one without a list of children ends here too, just like one with
            // several files.
            if (!members || members->size() != 1) return needs_browser();
            file = &members->front().value;
        }
        // Only one level is opened, so a folder whose single child is another folder stops here.
        if (!file->is_object() || json_text(*file, "type") != "file") return needs_browser();
        const auto link = json_text(*file, "link");
        const auto url = link ? net::Url::parse(*link) : std::nullopt;
        // The link is text from the answer, so any scheme other than http and https is refused
        // before a request is made of it.
        if (!url || (url->scheme() != "http" && url->scheme() != "https")) return not_taken();
        // The download servers check the account's cookie.
        return next_get(url->serialize(), {{"Cookie", "accountToken=" + token}});
    }

    // Both stay empty when site_base gives no base for the configured address. Without site_ no
    // share address is recognized, and without api_ rewrite leaves the request as it is.
    std::optional<SiteBase> site_;
    std::optional<SiteBase> api_;
    std::string website_token_;
};

}  // namespace

std::shared_ptr<const SiteHandler> gofile_handler(const SiteAddresses& addresses) {
    return std::make_shared<Gofile>(addresses);
}

}  // namespace kzo::engine::sites
