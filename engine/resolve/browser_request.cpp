#include "engine/resolve/browser_request.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request_direct.hpp"
#include "engine/net/proxy/proxy_choice.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/cdn.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

using Opened = std::expected<std::unique_ptr<net::Exchange>, net::TransportError>;

engine::DownloadFailure failure(engine::DownloadFailure error) {
    return error;
}

// Released in reverse: the body, then its connection group, then the client whose pool it came from.
struct HeldBody {
    std::shared_ptr<net::BrowserLikeClient> client;
    net::ConnectionSlot slot;
    std::unique_ptr<net::Exchange> body;
};

}  // namespace

asio::awaitable<std::expected<BrowserLikeAnswer, engine::DownloadFailure>> send_browser_like_request(
    net::HeaderPairs headers, net::Url address, std::shared_ptr<net::BrowserLikeClient> client,
    platform::CancelToken cancel, bool identity) {
    using namespace asio::experimental::awaitable_operators;
    net::ConnectionSlot slot = net::take_connection_slot(client->slots);
    const auto& jar = client->cookie_jar;
    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects) {
            // Unlike the regular client's redirect failure, this loop's own limit reads as a failure to
            // connect, the reason in brackets.
            co_return std::unexpected(
                net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::TooManyRedirects}));
        }
        if (auto allowed = net::adapter_binding_for_host(client->binding, address.host()); !allowed) {
            co_return std::unexpected(failure(net::fail::Adapter{allowed.error()}));
        }
        if (client->local_start && !net::is_local_host(address.host())) {
            co_return std::unexpected(
                failure(net::fail::Adapter{net::AdapterError::unbound(client->binding.label())}));
        }
        net::HeaderPairs request_headers = headers;
        if (jar) net::sync_request_cookies(*jar, address.serialize(), request_headers, true);
        set_header(request_headers, "User-Agent", client->user_agent);
        if (identity) set_header(request_headers, "Accept-Encoding", "identity");

        if (cancel.is_cancelled()) co_return std::unexpected(failure(net::fail::Cancelled{}));
        auto sending = client->client->get(address, std::move(request_headers), slot.index(), identity);
        auto cancelled = cancel.wait();
        auto race = co_await (std::move(sending) || std::move(cancelled));
        if (race.index() == 1) co_return std::unexpected(failure(net::fail::Cancelled{}));
        Opened opened = std::move(std::get<0>(race));
        if (!opened) co_return std::unexpected(net::client_failure_error(opened.error()));
        std::unique_ptr<net::Exchange> exchange = std::move(*opened);
        const net::TransportAnswer& answer = exchange->answer();
        if (jar) net::store_set_cookies(*jar, answer.headers, address.serialize());

        if (auto next = redirect_target(answer.status, answer.headers, address)) {
            headers = redirect_headers(headers, address, *next, answer.headers, true);
            address = std::move(*next);
            continue;
        }
        BrowserLikeAnswer result;
        result.status = answer.status;
        result.version = answer.version;
        result.headers = answer.headers;
        result.address = address;
        result.length = net::exact_body_length(answer, !identity);
        result.carried_headers = std::move(headers);
        result.slot = std::move(slot);
        result.body = std::move(exchange);
        co_return result;
    }
}

asio::awaitable<std::expected<net::Resolved, engine::DownloadFailure>> resolve_as_browser(
    std::shared_ptr<net::BrowserLikeClient> client, net::Resolution resolution, platform::CancelToken cancel,
    bool identity, net::SharedServerInfo server) {
    auto url = net::Url::parse(resolution.address);
    if (!url)
        co_return std::unexpected(
            net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::AddressUnreadable}));
    auto sending = send_browser_like_request(std::move(resolution.headers), std::move(*url), client,
                                             std::move(cancel), identity);
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    net::Resolved resolved;
    resolved.final_address = sent->address.serialize();
    resolved.request_headers = std::move(sent->carried_headers);
    resolved.status = sent->status;
    resolved.headers = std::move(sent->headers);
    resolved.exact_body_length = sent->length;
    // The body keeps the connection group taken as long as anyone reads it.
    if (server && sent->body) {
        note_answer_facts(*server, sent->headers, sent->body->answer().peer,
                          sent->address.scheme() == "https");
    }
    auto held = std::make_shared<HeldBody>(std::move(client), std::move(sent->slot), std::move(sent->body));
    resolved.body = std::shared_ptr<net::Exchange>(held, held->body.get());
    co_return resolved;
}

bool sends_as_browser(const DownloadOptions& options, const net::Url& address) {
    if (!options.browser_like || options.extras.body) return false;
    return std::none_of(options.site_handlers.begin(), options.site_handlers.end(),
                        [&](const auto& handler) { return handler && handler->claims(address); });
}

std::optional<engine::DownloadFailure> classify_answer(const BrowserLikeAnswer& answer, bool strict_html,
                                                       SiteHandlers handlers) {
    return classify_answer(answer.status, answer.headers, answer.address, strict_html, handlers);
}

asio::awaitable<std::expected<std::string, engine::DownloadFailure>> next_body_chunk(
    BrowserLikeAnswer& answer) {
    if (!answer.body) co_return std::string();
    auto reading = answer.body->read();
    auto piece = co_await std::move(reading);
    if (!piece) co_return std::unexpected(net::client_failure_error(piece.error()));
    co_return piece;
}

std::expected<std::shared_ptr<net::BrowserLikeClient>, engine::DownloadFailure> browser_like_client(
    asio::any_io_executor executor, const DownloadOptions& options, const net::Url& address) {
    const std::string agent = options.effective_user_agent();
    net::BrowserClientSettings settings;
    settings.connection = options.connection;

    auto made = std::make_shared<net::BrowserLikeClient>();
    made->binding = options.connection.adapter;
    made->user_agent = agent;
    made->cookie_jar = options.cookie_jar;
    const bool typed_or_script = std::holds_alternative<net::ManualProxy>(options.connection.proxy) ||
                                 std::holds_alternative<net::PacScript>(options.connection.proxy);
    if (!options.connection.adapter.is_none() && net::is_local_host(address.host()) && !typed_or_script) {
        auto route =
            net::proxy_route_for(options.connection.proxy, address.serialize(), net::ProxyChoiceContext{});
        if (!route)
            return std::unexpected(engine::DownloadFailure(net::proxy_failure(std::move(route.error()))));
        made->local_start = !(route->has_value() && net::is_local_host((*route)->host));
    }
    made->client = std::make_shared<net::BrowserImitatingClient>(
        std::move(executor), net::browser_profile(net::browser_kind_of_agent(agent), agent),
        std::move(settings));
    return made;
}

}  // namespace kzo::engine
