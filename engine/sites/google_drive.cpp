/*
 * Leads a Drive address to its file and sorts what comes back. rewrite turns a file link into a
 * request to the download endpoint; inspect then reads the answer as the file itself, a refusal,
 * or a page whose confirm form becomes the next request. The handler's fields are set in the
 * constructor and only read afterwards, so nothing learned from one answer is kept for the next.
 * drive_file_id serves the handler and outside callers alike, so both read ids by the same rules.
 */
#include "engine/sites/google_drive.hpp"

#include <algorithm>

#include "engine/failure/records.hpp"
#include "engine/request/html_tree.hpp"
#include "engine/sites/site_base.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine::sites {

namespace {

using engine::SiteErrorKind;

// rewrite puts the id into a query without encoding it, so this alphabet is what keeps '&', '#'
// and '/' out of the address. The empty test is needed because all_of is true for an empty range.
bool is_id(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The first path segment picks the address form. An address that fits no form, or whose id fails
// is_id, gives nullopt rather than a partial result.
std::optional<DriveId> id_of(const net::Url& url, const SiteBase& base) {
    const auto below = path_below(url, base);
    if (!below) return std::nullopt;
    const auto parts = path_segments(*below);
    if (parts.empty()) return std::nullopt;
    auto from_query = [&](DriveKind kind) -> std::optional<DriveId> {
        auto id = query_value(url, "id");
        if (!id || !is_id(*id)) return std::nullopt;
        return DriveId{std::move(*id), kind};
    };
    // "/file/d/{id}" and the signed-in "/file/u/{n}/d/{id}".
    if (parts[0] == "file") {
        // "at" is where the "d" marker should be. "/file/d/abc" has it at 1 and the id at 2;
        // "/file/u/0/d/abc" has it at 3 and the id at 4.
        std::size_t at = 1;
        if (parts.size() > 3 && parts[1] == "u") at = 3;
        if (parts.size() > at + 1 && parts[at] == "d" && is_id(parts[at + 1]))
            return DriveId{std::string(parts[at + 1]), DriveKind::File};
        return std::nullopt;
    }
    if (parts[0] == "drive") {
        // The same shift as for files: "/drive/folders/abc" has its marker at 1,
        // "/drive/u/1/folders/abc" at 3. Other "/drive/..." views carry no id and end here.
        std::size_t at = 1;
        if (parts.size() > 3 && parts[1] == "u") at = 3;
        if (parts.size() > at + 1 && parts[at] == "folders" && is_id(parts[at + 1])) {
            return DriveId{std::string(parts[at + 1]), DriveKind::Folder};
        }
        return std::nullopt;
    }
    // These forms keep the id in the query, and count only when the word is the whole path below
    // the base.
    if (parts.size() == 1 && (parts[0] == "open" || parts[0] == "uc" || parts[0] == "download"))
        return from_query(DriveKind::File);
    if (parts.size() == 1 && (parts[0] == "folderview" || parts[0] == "embeddedfolderview"))
        return from_query(DriveKind::Folder);
    return std::nullopt;
}

// Drive's refusal where the page gave no words of its own to pass on.
engine::DownloadFailure drive_gap(engine::DriveGap gap) {
    engine::SiteError error;
    error.kind = SiteErrorKind::Drive;
    error.gap = gap;
    return engine::fail::Refused{std::move(error)};
}

// Only the text is lowered, so the needle must be passed in lower case or it can never match.
bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    return platform::to_ascii_lower(text).find(needle) != std::string::npos;
}

class GoogleDrive final : public SiteHandler {
  public:
    // An address that gives no base is left out of file_hosts_, and the handler then does not
    // claim it. The accounts host is held apart because an answer from it means sign-in, not a
    // file.
    explicit GoogleDrive(const SiteAddresses& addresses) : addresses_(addresses) {
        for (const auto* text : {&addresses.drive, &addresses.docs, &addresses.drive_download}) {
            if (auto base = site_base(*text)) file_hosts_.push_back(std::move(*base));
        }
        download_ = site_base(addresses.drive_download);
        accounts_ = site_base(addresses.google_accounts);
    }

    bool claims(const net::Url& url) const override {
        return on_any_site(url, file_hosts_, false) || (accounts_ && on_site(url, *accounts_, false));
    }

    void rewrite(const net::Url& url, SiteRequest& request) const override {
        // Requests already on the download host stay as they are: building the address again would
        // keep only the id and resource key and drop the confirm form's fields. A request with a
        // body is a submitted form and is left alone for the same reason.
        if (!download_ || request.body || on_site(url, *download_, false)) return;
        const auto id = drive_file_id(url, addresses_);
        if (!id || id->kind != DriveKind::File) return;
        std::string address = on_base(*download_, "download?id=" + id->id + "&export=download");
        // The resource key is free text from the link, so unlike the id it is encoded.
        // "/file/d/abc/view?resourcekey=k1" becomes
        // "download?id=abc&export=download&resourcekey=k1".
        if (auto key = query_value(url, "resourcekey")) address += "&resourcekey=" + encode_segment(*key);
        request.address = std::move(address);
    }

    bool wants_body(const net::Url&, const net::HeaderPairs&) const override { return false; }

    // The address is judged before the content: an answer from the accounts host or a folder
    // address must be refused even when it is not a page, as the later test would take it for the
    // file.
    SiteStep inspect(const SiteAnswer& answer) const override {
        if (accounts_ && on_site(answer.url, *accounts_, false))
            return site_refusal(SiteErrorKind::SignIn, {});
        if (const auto id = drive_file_id(answer.url, addresses_); id && id->kind == DriveKind::Folder) {
            return site_refusal(SiteErrorKind::Folder, {});
        }
        if (!is_page_answer(answer)) return SiteFile{};
        return inspect_page(answer);
    }

  private:
    // One walk gathers the signs, and the verdict comes after it, so the order of elements in the
    // page does not matter. The confirm form outranks every refusal; then come sign-in, missing
    // access, Drive's own words and last the title.
    SiteStep inspect_page(const SiteAnswer& answer) const {
        const HtmlTree tree(answer.body_prefix);
        std::optional<HtmlForm> confirm;
        bool sign_in = false;
        std::optional<std::string> caption;
        std::optional<std::string> subcaption;
        tree.each_element([&](const HtmlElement& element) {
            const auto tag = element.tag();
            if (tag == "form") {
                const HtmlForm form = read_form(element);
                const auto action = net::Url::join(answer.url, form.action);
                if (action && accounts_ && on_site(*action, *accounts_, false)) sign_in = true;
                const bool has_confirm =
                    std::any_of(form.inputs.begin(), form.inputs.end(),
                                [](const auto& input) { return input.first == "confirm"; });
                // Either sign is enough: the form's id, or an input named "confirm". The first
                // such form is kept.
                if (!confirm && (element.attribute("id") == "download-form" || has_confirm)) confirm = form;
            }
            if (!caption && element.has_class("uc-error-caption")) caption = element.text();
            if (!subcaption && element.has_class("uc-error-subcaption")) subcaption = element.text();
        });
        if (confirm) return submit(answer.url, *confirm);
        const std::string title = tree.first_text("title").value_or("");
        if (sign_in || contains_ignoring_case(title, "sign in"))
            return site_refusal(SiteErrorKind::SignIn, {});
        const std::string text = tree.first_text("body").value_or("");
        if (contains_ignoring_case(title, "you need access") ||
            contains_ignoring_case(text, "you need access") ||
            contains_ignoring_case(text, "request access")) {
            return site_refusal(SiteErrorKind::NoAccess, {});
        }
        // The subcaption is preferred to the caption. An empty one is passed over, so the refusal
        // does not carry blank words while the page has others.
        if (subcaption && !subcaption->empty()) return site_refusal(SiteErrorKind::Drive, *subcaption);
        if (caption && !caption->empty()) return site_refusal(SiteErrorKind::Drive, *caption);
        if (title.empty()) return drive_gap(engine::DriveGap::NoDownload);
        return site_refusal(SiteErrorKind::Drive, title);
    }

    // The action may be relative, so it is resolved against the page. One that does not lead to
    // http or https cannot be requested and is reported as an unreadable form.
    static SiteStep submit(const net::Url& page, const HtmlForm& form) {
        const auto action = net::Url::join(page, form.action);
        if (!action || (action->scheme() != "http" && action->scheme() != "https")) {
            return drive_gap(engine::DriveGap::UnreadableForm);
        }
        SiteNext next;
        const std::string fields = form_encoded(form.inputs);
        if (form.method == "post") {
            next.request.address = action->serialize();
            next.request.body = fields;
            next.request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        } else {
            // The form's own fields replace the action's query, as a browser does for GET forms.
            std::string address = action->serialize();
            // find gives npos for a missing mark, so min picks the earlier mark present, or keeps
            // the whole address when there is none. In "/download?a=1#b" the marks are at 9 and
            // 13, and the cut at 9 leaves "/download".
            address = address.substr(0, std::min(address.find('#'), address.find('?')));
            next.request.address = fields.empty() ? address : address + "?" + fields;
        }
        return next;
    }

    // Kept beside the parsed bases because drive_file_id takes the address texts and parses them
    // on each call.
    SiteAddresses addresses_;
    std::vector<SiteBase> file_hosts_;
    std::optional<SiteBase> download_;
    std::optional<SiteBase> accounts_;
};

}  // namespace

// A host that matches but yields no id does not end the search; the remaining bases are still
// tried.
std::optional<DriveId> drive_file_id(const net::Url& url, const SiteAddresses& addresses) {
    for (const auto* text : {&addresses.drive, &addresses.docs, &addresses.drive_download}) {
        const auto base = site_base(*text);
        if (!base || !on_site(url, *base, false)) continue;
        if (auto id = id_of(url, *base)) return id;
    }
    return std::nullopt;
}

// Tests the site only, so an address on these hosts without any id passes here though
// drive_file_id returns nullopt for it.
bool on_drive_host(const net::Url& url, const SiteAddresses& addresses) {
    return on_any_site(url, site_bases({addresses.drive, addresses.docs, addresses.drive_download}), false);
}

std::shared_ptr<const SiteHandler> google_drive_handler(const SiteAddresses& addresses) {
    return std::make_shared<GoogleDrive>(addresses);
}

}  // namespace kzo::engine::sites
