#include "engine/resolve/resolve_link.hpp"

#include <algorithm>

#include "engine/net/request_direct.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/cdn.hpp"
#include "platform/text.hpp"

// GCC 12 wrongly sees Asio's coroutine frame allocator and deallocator as a mismatched pair in some of
// these coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kzo::engine {

namespace {

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool visible_ascii(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 32 && b <= 126;
    });
}

net::DownloadError unreadable_address() {
    return net::fail::Net{net::NetKind::Connect, "the address can't be read"};
}

}  // namespace

asio::awaitable<net::ResolveResult> resolve_link(DownloadClient& client, net::Resolution resolution) {
    auto url = net::Url::parse(resolution.address);
    if (!url) co_return std::unexpected(unreadable_address());
    net::HeaderPairs headers = std::move(resolution.headers);
    std::optional<std::string> body = std::move(resolution.body);
    const auto& jar = resolution.cookie_jar;
    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects) co_return std::unexpected(net::DownloadError(net::fail::Net{net::NetKind::Connect, "too many redirects"}));
        auto request = client.request_for(*url);
        if (!request) co_return std::unexpected(std::move(request.error()));
        if (jar) net::sync_request_cookies(*jar, request->address, headers, true);
        request->headers = headers;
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

        if (is_redirect(answer.status)) {
            const auto location = net::header_value(answer.headers, "Location");
            std::optional<net::Url> next;
            if (location && visible_ascii(*location)) next = net::Url::join(*url, *location);
            if (next && (next->scheme() == "http" || next->scheme() == "https")) {
                net::HeaderPairs carried = carry_headers_to(headers, *url, *next);
                const bool same_host = platform::equal_ignoring_ascii_case(url->host(), next->host());
                const bool leaves_https = url->scheme() == "https" && next->scheme() != "https";
                if (!jar && same_host && !leaves_https) add_cookie_header(carried, net::set_cookie_lines(answer.headers));
                if (answer.status == 303 || (body && (answer.status == 301 || answer.status == 302))) {
                    body.reset();
                    remove_header(carried, "Content-Type");
                    remove_header(carried, "Content-Length");
                }
                headers = std::move(carried);
                url = std::move(next);
                continue;
            }
        }
        if (answer.status == 403 && answer.peer && client.answering_slot()) {
            client.answering_slot()->note(url->host(), *answer.peer);
        }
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

net::Resolver link_resolver(std::shared_ptr<DownloadClient> client) {
    return [client = std::move(client)](net::Resolution resolution) { return resolve_link(*client, std::move(resolution)); };
}

}  // namespace kzo::engine
