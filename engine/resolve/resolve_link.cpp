#include "engine/resolve/resolve_link.hpp"

#include <algorithm>

#include "engine/net/request_direct.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/cdn.hpp"
#include "engine/resolve/page.hpp"
#include "engine/resolve/page_request.hpp"
#include "platform/text.hpp"

namespace kzo::engine {

namespace {

// Enough of an untyped body to see whether it opens as a page.
constexpr std::size_t kSniffBytes = 512;

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool visible_ascii(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 32 && b <= 126;
    });
}

bool is_web_address(const net::Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

net::DownloadError unreadable_address() {
    return net::fail::Net{net::NetKind::Connect, "the address can't be read"};
}

bool has_header(const net::HeaderPairs& headers, std::string_view name) {
    return net::header_value(headers, name).has_value();
}

const SiteHandler* handler_for(SiteHandlers handlers, const net::Url& url) {
    for (const auto& handler : handlers) {
        if (handler && handler->claims(url)) return handler.get();
    }
    return nullptr;
}

void drop_body_headers(net::HeaderPairs& headers) {
    remove_header(headers, "Content-Type");
    remove_header(headers, "Content-Length");
}

}  // namespace

asio::awaitable<net::ResolveResult> resolve_link(DownloadClient& client, net::Resolution resolution,
                                                 SiteHandlers handlers) {
    auto url = net::Url::parse(resolution.address);
    if (!url) co_return std::unexpected(unreadable_address());
    net::HeaderPairs headers = std::move(resolution.headers);
    std::optional<std::string> body = std::move(resolution.body);
    const auto& jar = resolution.cookie_jar;
    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects)
            co_return std::unexpected(
                net::DownloadError(net::fail::Net{net::NetKind::Connect, "too many redirects"}));
        const SiteHandler* handler = handler_for(handlers, *url);
        if (handler) {
            SiteRequest wanted{url->serialize(), headers, body};
            handler->rewrite(*url, wanted);
            auto rewritten = net::Url::parse(wanted.address);
            if (!rewritten || !is_web_address(*rewritten)) co_return std::unexpected(unreadable_address());
            url = std::move(rewritten);
            headers = std::move(wanted.headers);
            body = std::move(wanted.body);
        }
        auto request =
            page_request_headers(client, *url, std::move(headers), resolution.default_user_agent, jar.get());
        if (!request) co_return std::unexpected(std::move(request.error()));
        headers = request->headers;
        if (body) {
            request->method = "POST";
            request->body = body;
        }
        auto opening = client.open(*request);
        auto opened = co_await std::move(opening);
        if (!opened) co_return std::unexpected(std::move(opened.error()));
        std::shared_ptr<net::Exchange> exchange = std::move(*opened);
        const net::TransportAnswer& answer = exchange->answer();
        if (jar) net::store_set_cookies(*jar, answer.headers, request->address);
        if (answer.status == 403 && answer.peer && client.answering_slot()) {
            client.answering_slot()->note(url->host(), *answer.peer);
        }

        if (is_redirect(answer.status)) {
            const auto location = net::header_value(answer.headers, "Location");
            std::optional<net::Url> next;
            if (location && visible_ascii(*location)) next = net::Url::join(*url, *location);
            if (next && is_web_address(*next)) {
                net::HeaderPairs carried =
                    redirect_headers(headers, *url, *next, answer.headers, jar == nullptr);
                if (answer.status == 303 || (body && (answer.status == 301 || answer.status == 302))) {
                    body.reset();
                    drop_body_headers(carried);
                }
                headers = std::move(carried);
                url = std::move(next);
                continue;
            }
        }

        // What was read of the body, served again when this answer is handed on.
        std::string prefix;
        std::optional<std::string> refresh_to;
        bool untyped_page = false;
        if (answer.status == 200 || answer.status == 206) {
            const bool html = content_type_of(answer.headers);
            if (handler) {
                std::string_view seen;
                if (html || handler->wants_body(*url, answer.headers)) {
                    auto reading = read_body_prefix(*exchange, kSitePageLimit);
                    auto read = co_await std::move(reading);
                    if (!read) co_return std::unexpected(std::move(read.error()));
                    prefix = std::move(*read);
                    seen = std::string_view(prefix).substr(0, kSitePageLimit);
                }
                const SiteAnswer site_answer{*url, answer.status, answer.headers, seen};
                SiteStep step = handler->inspect(site_answer);
                if (auto* failed = std::get_if<net::DownloadError>(&step))
                    co_return std::unexpected(std::move(*failed));
                if (auto* next_step = std::get_if<SiteNext>(&step)) {
                    auto next = net::Url::join(*url, next_step->request.address);
                    if (!next || !is_web_address(*next)) co_return std::unexpected(unreadable_address());
                    net::HeaderPairs carried =
                        redirect_headers(headers, *url, *next, answer.headers, jar == nullptr);
                    body = std::move(next_step->request.body);
                    if (!body) drop_body_headers(carried);
                    for (auto& [name, value] : next_step->request.headers)
                        set_header(carried, name, std::move(value));
                    headers = std::move(carried);
                    url = std::move(next);
                    continue;
                }
            } else {
                const bool disposition = has_header(answer.headers, "Content-Disposition");
                const bool page = html && !disposition && expects_page_first(*url, handlers);
                bool sniffed = false;
                if (!page && resolution.look_into_plain_answers && answer.status == 200 && !disposition &&
                    !has_header(answer.headers, "Content-Type") && !body && hop < kSniffHops) {
                    auto reading = read_body_prefix(*exchange, kSniffBytes);
                    auto read = co_await std::move(reading);
                    if (!read) co_return std::unexpected(std::move(read.error()));
                    prefix = std::move(*read);
                    sniffed = sniffs_as_html(prefix);
                }
                if (page || sniffed) {
                    auto reading =
                        read_body_prefix(*exchange, kSitePageLimit - std::min(prefix.size(), kSitePageLimit));
                    auto read = co_await std::move(reading);
                    if (!read) co_return std::unexpected(std::move(read.error()));
                    prefix += *read;
                    const auto refresh =
                        find_meta_refresh(std::string_view(prefix).substr(0, kSitePageLimit));
                    if (refresh && refresh->seconds <= kMaxRefreshSeconds) refresh_to = refresh->target;
                    untyped_page = sniffed;
                }
            }
        }
        if (refresh_to) {
            auto next = net::Url::join(*url, *refresh_to);
            if (next && is_web_address(*next)) {
                headers = redirect_headers(headers, *url, *next, answer.headers, jar == nullptr);
                body.reset();
                drop_body_headers(headers);
                url = std::move(next);
                continue;
            }
        }
        if (untyped_page) co_return std::unexpected(net::DownloadError(net::fail::GotWebPage{}));
        if (!prefix.empty()) exchange->put_back(std::move(prefix));
        note_answer_facts(*client.server(), answer.headers, answer.peer, url->scheme() == "https");
        net::Resolved resolved;
        resolved.final_address = request->address;
        resolved.request_headers = headers;
        resolved.status = answer.status;
        resolved.headers = answer.headers;
        resolved.exact_body_length = net::exact_body_length(answer, request->decode_content);
        resolved.body = std::move(exchange);
        co_return resolved;
    }
}

net::Resolver link_resolver(std::shared_ptr<DownloadClient> client, SiteHandlerList handlers) {
    return [client = std::move(client), handlers = std::move(handlers)](net::Resolution resolution) {
        return resolve_link(*client, std::move(resolution), SiteHandlers(handlers));
    };
}

}  // namespace kzo::engine
