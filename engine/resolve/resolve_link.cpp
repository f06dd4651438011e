#include "engine/resolve/resolve_link.hpp"

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request_direct.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/cdn.hpp"
#include "engine/resolve/page.hpp"
#include "engine/resolve/page_request.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// Enough of an untyped body to see whether it opens as a page.
constexpr std::size_t kSniffBytes = 512;

bool is_web_address(const net::Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

engine::DownloadFailure unreadable_address() {
    return net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::AddressUnreadable});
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

// Where the next request goes, and what it carries.
struct Hop {
    net::Url url;
    net::HeaderPairs headers;
    std::optional<std::string> body;
};

// What was read of a 200 or 206 body (served again when the answer is handed on), and where it sends on.
struct Looked {
    std::string prefix;
    bool next_hop = false;  // a handler named the next request
    std::optional<std::string> refresh_to;
    bool untyped_page = false;
};

// The handler rewrites the request for its address; fails when the new address is not a web address.
std::optional<engine::DownloadFailure> rewrite_for(const SiteHandler& handler, Hop& hop) {
    SiteRequest wanted{hop.url.serialize(), hop.headers, hop.body};
    handler.rewrite(hop.url, wanted);
    auto rewritten = net::Url::parse(wanted.address);
    if (!rewritten || !is_web_address(*rewritten)) return unreadable_address();
    hop.url = std::move(*rewritten);
    hop.headers = std::move(wanted.headers);
    hop.body = std::move(wanted.body);
    return std::nullopt;
}

// A redirect moves the hop there: 307 and 308 keep a POST's body, 303 and every other one go on as a GET
// without it. False when the answer is no redirect to follow.
bool follow_redirect(Hop& hop, const net::TransportAnswer& answer, bool no_jar) {
    auto next = redirect_target(answer.status, answer.headers, hop.url);
    if (!next) return false;
    net::HeaderPairs carried = redirect_headers(hop.headers, hop.url, *next, answer.headers, no_jar);
    if (answer.status == 303 || (hop.body && answer.status != 307 && answer.status != 308)) {
        hop.body.reset();
        drop_body_headers(carried);
    }
    hop.headers = std::move(carried);
    hop.url = std::move(*next);
    return true;
}

// The handler judges its address's answer (with the page's beginning when it is HTML or the handler wants
// it): it fails, names the next request (the hop moves there), or takes the answer.
asio::awaitable<std::expected<Looked, engine::DownloadFailure>> ask_handler(const SiteHandler& handler,
                                                                            net::Exchange& exchange, Hop& hop,
                                                                            bool no_jar) {
    const net::TransportAnswer& answer = exchange.answer();
    Looked looked;
    std::string_view seen;
    if (content_type_of(answer.headers) || handler.wants_body(hop.url, answer.headers)) {
        auto reading = read_body_prefix(exchange, kSitePageLimit);
        auto read = co_await std::move(reading);
        if (!read) co_return std::unexpected(std::move(read.error()));
        looked.prefix = std::move(*read);
        seen = std::string_view(looked.prefix).substr(0, kSitePageLimit);
    }
    const SiteAnswer site_answer{hop.url, answer.status, answer.headers, seen};
    SiteStep step = handler.inspect(site_answer);
    if (auto* failed = std::get_if<engine::DownloadFailure>(&step))
        co_return std::unexpected(std::move(*failed));
    auto* next_step = std::get_if<SiteNext>(&step);
    if (!next_step) co_return looked;
    auto next = net::Url::join(hop.url, next_step->request.address);
    if (!next || !is_web_address(*next)) co_return std::unexpected(unreadable_address());
    net::HeaderPairs carried = redirect_headers(hop.headers, hop.url, *next, answer.headers, no_jar);
    hop.body = std::move(next_step->request.body);
    if (!hop.body) drop_body_headers(carried);
    for (auto& [name, value] : next_step->request.headers) set_header(carried, name, std::move(value));
    hop.headers = std::move(carried);
    hop.url = std::move(*next);
    looked.next_hop = true;
    co_return looked;
}

// An answer no handler claims: an HTML page where one is expected first, or a plain 200 in the first hops
// that opens as HTML (when asked), is read for a meta refresh.
asio::awaitable<std::expected<Looked, engine::DownloadFailure>> look_into_page(
    net::Exchange& exchange, const Hop& hop, SiteHandlers handlers, bool look_into_plain, int hop_count) {
    const net::TransportAnswer& answer = exchange.answer();
    Looked looked;
    const bool disposition = has_header(answer.headers, "Content-Disposition");
    const bool page =
        content_type_of(answer.headers) && !disposition && expects_page_first(hop.url, handlers);
    bool sniffed = false;
    if (!page && look_into_plain && answer.status == 200 && !disposition &&
        !has_header(answer.headers, "Content-Type") && !hop.body && hop_count < kSniffHops) {
        auto reading = read_body_prefix(exchange, kSniffBytes);
        auto read = co_await std::move(reading);
        if (!read) co_return std::unexpected(std::move(read.error()));
        looked.prefix = std::move(*read);
        sniffed = sniffs_as_html(looked.prefix);
    }
    if (!page && !sniffed) co_return looked;
    auto reading =
        read_body_prefix(exchange, kSitePageLimit - std::min(looked.prefix.size(), kSitePageLimit));
    auto read = co_await std::move(reading);
    if (!read) co_return std::unexpected(std::move(read.error()));
    looked.prefix += *read;
    const auto refresh = find_meta_refresh(std::string_view(looked.prefix).substr(0, kSitePageLimit));
    if (refresh && refresh->seconds <= kMaxRefreshSeconds) looked.refresh_to = refresh->target;
    looked.untyped_page = sniffed;
    co_return looked;
}

// A meta refresh to a web address moves the hop there as a GET; false when its target is no such address.
bool follow_refresh(Hop& hop, const net::TransportAnswer& answer, const std::string& target, bool no_jar) {
    auto next = net::Url::join(hop.url, target);
    if (!next || !is_web_address(*next)) return false;
    hop.headers = redirect_headers(hop.headers, hop.url, *next, answer.headers, no_jar);
    hop.body.reset();
    drop_body_headers(hop.headers);
    hop.url = std::move(*next);
    return true;
}

// Sends the hop's request (a POST when it has a body); its cookies are kept and a 403 notes its host and
// address in the client's answering slot.
asio::awaitable<
    std::expected<std::pair<net::TransportRequest, std::shared_ptr<net::Exchange>>, engine::DownloadFailure>>
open_hop(DownloadClient& client, Hop& hop, const net::Resolution& resolution) {
    const auto& jar = resolution.cookie_jar;
    auto request = page_request_headers(client, hop.url, std::move(hop.headers),
                                        resolution.default_user_agent, jar.get());
    if (!request) co_return std::unexpected(std::move(request.error()));
    hop.headers = request->headers;
    if (hop.body) {
        request->method = "POST";
        request->body = hop.body;
    }
    auto opening = client.open(*request);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    std::shared_ptr<net::Exchange> exchange = std::move(*opened);
    const net::TransportAnswer& answer = exchange->answer();
    if (jar) net::store_set_cookies(*jar, answer.headers, request->address);
    if (answer.status == 403 && answer.peer && client.answering_slot()) {
        client.answering_slot()->note(hop.url.host(), *answer.peer);
    }
    co_return std::pair(std::move(*request), std::move(exchange));
}

net::Resolved resolved_of(DownloadClient& client, const Hop& hop, const net::TransportRequest& request,
                          std::shared_ptr<net::Exchange> exchange) {
    const net::TransportAnswer& answer = exchange->answer();
    note_answer_facts(*client.server(), answer.headers, answer.peer, hop.url.scheme() == "https");
    net::Resolved resolved;
    resolved.final_address = request.address;
    resolved.request_headers = hop.headers;
    resolved.status = answer.status;
    resolved.headers = answer.headers;
    resolved.exact_body_length = net::exact_body_length(answer, request.decode_content);
    resolved.body = std::move(exchange);
    return resolved;
}

}  // namespace

asio::awaitable<engine::ResolveResult> resolve_link(DownloadClient& client, net::Resolution resolution,
                                                    SiteHandlers handlers) {
    auto url = net::Url::parse(resolution.address);
    if (!url) co_return std::unexpected(unreadable_address());
    Hop hop{std::move(*url), std::move(resolution.headers), std::move(resolution.body)};
    const bool no_jar = resolution.cookie_jar == nullptr;
    for (int count = 0;; ++count) {
        if (count > kMaxRedirects)
            co_return std::unexpected(engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}));
        const SiteHandler* handler = handler_for(handlers, hop.url);
        if (handler) {
            if (auto failed = rewrite_for(*handler, hop)) co_return std::unexpected(std::move(*failed));
        }
        auto opening = open_hop(client, hop, resolution);
        auto opened = co_await std::move(opening);
        if (!opened) co_return std::unexpected(std::move(opened.error()));
        auto& [request, exchange] = *opened;
        const net::TransportAnswer& answer = exchange->answer();
        if (follow_redirect(hop, answer, no_jar)) continue;
        Looked looked;
        if (answer.status == 200 || answer.status == 206) {
            auto looking =
                handler ? ask_handler(*handler, *exchange, hop, no_jar)
                        : look_into_page(*exchange, hop, handlers, resolution.look_into_plain_answers, count);
            auto read = co_await std::move(looking);
            if (!read) co_return std::unexpected(std::move(read.error()));
            looked = std::move(*read);
            if (looked.next_hop) continue;
        }
        if (looked.refresh_to && follow_refresh(hop, answer, *looked.refresh_to, no_jar)) continue;
        if (looked.untyped_page)
            co_return std::unexpected(engine::DownloadFailure(engine::fail::GotWebPage{}));
        if (!looked.prefix.empty()) exchange->put_back(std::move(looked.prefix));
        co_return resolved_of(client, hop, request, std::move(exchange));
    }
}

engine::Resolver link_resolver(std::shared_ptr<DownloadClient> client, SiteHandlerList handlers) {
    return [client = std::move(client), handlers = std::move(handlers)](net::Resolution resolution) {
        return resolve_link(*client, std::move(resolution), SiteHandlers(handlers));
    };
}

}  // namespace kzo::engine
