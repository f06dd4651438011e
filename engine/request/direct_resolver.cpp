#include "engine/request/direct_resolver.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

asio::awaitable<ResolveResult> send_direct(net::Transport& transport, net::TransportRequest request,
                                           net::Resolution resolution) {
    request.address = resolution.address;
    request.headers = resolution.headers;
    if (resolution.body) {
        request.method = "POST";
        request.body = resolution.body;
    }
    if (resolution.cookie_jar) {
        if (auto cookies = resolution.cookie_jar->cookie_header(request.address)) {
            request.headers.emplace_back("Cookie", *cookies);
        }
    }
    const bool decoded = request.decode_content;
    auto opening = transport.open(request);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    std::shared_ptr<net::Exchange> exchange = std::move(*opened);
    const net::TransportAnswer& answer = exchange->answer();
    if (resolution.cookie_jar) {
        std::vector<std::string> set_cookies;
        for (const auto& [name, value] : answer.headers) {
            if (platform::equal_ignoring_ascii_case(name, "Set-Cookie")) set_cookies.push_back(value);
        }
        resolution.cookie_jar->store_set_cookies(set_cookies, request.address);
    }
    net::Resolved resolved;
    resolved.final_address = request.address;
    resolved.request_headers = request.headers;
    resolved.status = answer.status;
    resolved.headers = answer.headers;
    resolved.exact_body_length = net::exact_body_length(answer, decoded);
    resolved.body = std::move(exchange);
    co_return resolved;
}

}  // namespace

Resolver direct_resolver(net::Transport& transport, net::TransportRequest base) {
    return [&transport, base = std::move(base)](net::Resolution resolution) {
        return send_direct(transport, base, std::move(resolution));
    };
}

}  // namespace kzo::engine
