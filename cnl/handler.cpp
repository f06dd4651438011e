/*
 * Turns one form post into a one-line answer, handing its links to the sink on the way.
 * handle_flash_post works out the sending site from the headers, charges the post to it in the
 * limiter, then decodes the form, gathers plain or encrypted links and passes on a CnlPost.
 * Refusals return early with a text that starts with "failed"; the sink comes last, once there are
 * between 1 and kMaxLinks links. The limiter's table is what lasts from post to post, guarded by
 * its own mutex.
 */
#include "cnl/handler.hpp"

#include "cnl/links.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::cnl {

namespace {

constexpr std::string_view kTarget = "kzo_cnl";

HttpAnswer text_answer(std::string text) {
    return HttpAnswer{200, std::move(text), true};
}

// Counts UTF-8 sequences, not bytes, so the cut falls between characters; where no sequence is
// recognised, one byte counts as one character, which keeps the loop moving.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        std::size_t len = platform::utf8_sequence_length(text, i);
        i += len == 0 ? 1 : len;
    }
    return std::string(text.substr(0, i));
}

std::vector<std::string> password_lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Ten is the number of passwords kept: blank lines use up none, so "a\r\n\r\nb" gives "a" and
    // "b".
    while (start < text.size() && out.size() < 10) {
        std::size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string kept = first_chars(platform::trim_unicode_space(line), 200);
        if (!kept.empty()) out.push_back(std::move(kept));
    }
    return out;
}

std::optional<std::string> post_site(const FlashRequest& request) {
    auto [kind, host] = header_site(request.origin);
    if (kind == HeaderSite::Site) return host;
    // An Origin that is present but unusable ends the search; the Referer counts only when no
    // Origin was sent.
    if (kind == HeaderSite::Unusable) return std::nullopt;
    auto [ref_kind, ref_host] = header_site(request.referer);
    if (ref_kind == HeaderSite::Site) return ref_host;
    return std::nullopt;
}

std::optional<std::string> field(const std::map<std::string, std::string>& form, const char* name) {
    auto found = form.find(name);
    if (found == form.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Keeps a sliding window of 60 seconds per site; posts without a usable site share the nullopt
// entry. Refused posts are not recorded, so they don't lengthen the wait: after ten posts at 0 to
// 9 s, one at 30 s is refused and one at 60 s passes, the first having aged out.
bool PostLimiter::admit(const std::optional<std::string>& site, Instant now) {
    std::lock_guard lock(mutex_);
    // Sweeps the whole table, not just this sender, so idle sites make room before the size is
    // checked.
    for (auto it = senders_.begin(); it != senders_.end();) {
        auto& times = it->second;
        std::size_t old = 0;
        while (old < times.size() && now - times[old] >= std::chrono::seconds(60)) ++old;
        times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(old));
        it = times.empty() ? senders_.erase(it) : std::next(it);
    }
    // A full table turns away new sites only; a listed one goes on to its own budget.
    if (!senders_.contains(site) && senders_.size() >= kMaxSenders) return false;
    auto& times = senders_[site];
    if (times.size() >= kPostsPerMinute) return false;
    times.push_back(now);
    return true;
}

std::pair<HeaderSite, std::string> header_site(const std::optional<std::string>& value) {
    if (!value) return {HeaderSite::Absent, {}};
    for (char c : *value) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 || u > 0x7e) && c != '\t') return {HeaderSite::Unusable, {}};
    }
    auto url = net::parse_url(*value);
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host || url->host->empty())
        return {HeaderSite::Unusable, {}};
    return {HeaderSite::Site, *url->host};
}

HttpAnswer handle_flash_post(CnlShared& shared, std::string_view route, const FlashRequest& request) {
    std::optional<std::string> site = post_site(request);
    // Charged before the other checks, so a post refused further down still uses up one of its
    // site's ten.
    if (!shared.limiter.admit(site, shared.now())) {
        log::info(kTarget, "Click'n'Load: a post refused, too many this minute");
        HttpAnswer refused = text_answer("failed: too many, try again in a minute");
        refused.status = 429;
        return refused;
    }
    // Another local user's process may not hand us links.
    if (request.foreign_user) return text_answer("failed: not taken");
    auto form = decode_form(request.body);
    std::vector<std::string> links;
    if (route == "add") {
        links = take_links(field(form, "urls").value_or(""));
    } else {
        auto crypted = field(form, "crypted");
        auto jk = field(form, "jk");
        if (!crypted || !jk) return text_answer("failed: crypted and jk are needed");
        auto taken = decrypt_cnl_links(*crypted, *jk);
        if (!taken) return text_answer("failed: the links can't be read");
        links = std::move(*taken);
    }
    if (links.empty()) return text_answer("failed: no links");
    // Duplicates and local links are already gone from this count; 501 left refuse the whole post
    // instead of cutting it to 500.
    if (links.size() > kMaxLinks) return text_answer("failed: too many links");
    CnlPost post;
    post.links = std::move(links);
    post.package = first_chars(platform::trim_unicode_space(field(form, "package").value_or("")), 200);
    post.passwords = password_lines(field(form, "passwords").value_or(""));
    post.site = std::move(site);
    bool taken = false;
    // A missing sink, one that returns false and one that throws all lead to the same answer.
    try {
        taken = shared.sink && shared.sink(std::move(post));
    } catch (...) {
        taken = false;
    }
    return text_answer(taken ? "success" : "failed: not taken");
}

}  // namespace kzo::cnl
