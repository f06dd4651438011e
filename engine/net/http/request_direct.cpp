#include "engine/net/http/request_direct.hpp"

#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

asio::awaitable<ResolveResult> send_direct(Transport& transport, TransportRequest request,
                                           Resolution resolution) {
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
    std::shared_ptr<Exchange> exchange = std::move(*opened);
    const TransportAnswer& answer = exchange->answer();
    if (resolution.cookie_jar) {
        std::vector<std::string> set_cookies;
        for (const auto& [name, value] : answer.headers) {
            if (platform::equal_ignoring_ascii_case(name, "Set-Cookie")) set_cookies.push_back(value);
        }
        resolution.cookie_jar->store_set_cookies(set_cookies, request.address);
    }
    Resolved resolved;
    resolved.final_address = request.address;
    resolved.request_headers = request.headers;
    resolved.status = answer.status;
    resolved.headers = answer.headers;
    resolved.exact_body_length = exact_body_length(answer, decoded);
    resolved.body = std::move(exchange);
    co_return resolved;
}

}  // namespace

std::optional<std::uint64_t> exact_body_length(const TransportAnswer& answer, bool decoded) {
    if (decoded) {
        const auto encoding = header_value(answer.headers, "Content-Encoding");
        if (encoding && !platform::equal_ignoring_ascii_case(*encoding, "identity")) return std::nullopt;
    }
    return answer.content_length;
}

Resolver direct_resolver(Transport& transport, TransportRequest base) {
    return [&transport, base = std::move(base)](Resolution resolution) {
        return send_direct(transport, base, std::move(resolution));
    };
}

}  // namespace kzo::net
