#include "engine/resolve/fetch_page.hpp"

#include <asio/this_coro.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/request/html_tree.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/page.hpp"
#include "engine/resolve/page_request.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "i18n/charset.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// Browsers look for the meta charset in the first 1024 bytes.
constexpr std::size_t kCharsetScan = 1024;

std::optional<std::string> meta_charset(std::string_view page) {
    std::optional<std::string> found;
    HtmlTree(page.substr(0, kCharsetScan)).each_element([&](const HtmlElement& element) {
        if (found || element.tag() != "meta") return;
        if (const auto charset = element.attribute("charset")) {
            found = std::string(platform::trim_ascii_whitespace(*charset));
            return;
        }
        const auto equiv = element.attribute("http-equiv");
        const auto content = element.attribute("content");
        if (equiv && content &&
            platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*equiv), "content-type")) {
            found = charset_of(*content);
        }
    });
    if (found && found->empty()) found.reset();
    return found;
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
    std::size_t at = content_type.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = content_type.substr(at + 1);
        const std::size_t next = rest.find(';');
        std::string_view parameter = platform::trim_ascii_whitespace(rest.substr(0, next));
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(parameter.substr(0, equals)),
                                                "charset")) {
            std::string_view value = platform::trim_ascii_whitespace(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.empty()) return std::nullopt;
            return std::string(value);
        }
        at = next == std::string_view::npos ? std::string_view::npos : at + 1 + next;
    }
    return std::nullopt;
}

std::string decode_page(std::string_view bytes, std::optional<std::string_view> charset) {
    std::optional<std::string> name =
        charset ? std::optional<std::string>(std::string(*charset)) : meta_charset(bytes);
    if (name) {
        if (auto text = i18n::decode_with_charset(bytes, *name)) return std::move(*text);
    }
    return i18n::decode_with_charset(bytes, "UTF-8").value_or(std::string());
}

asio::awaitable<engine::ResolveResult> open_page(DownloadClient& client, const DownloadOptions& options,
                                                 net::HeaderPairs headers, const net::Url& url,
                                                 platform::CancelToken cancel) {
    const bool browser = wants_browser_agent(options.browser_like, options.effective_user_agent());
    auto page = page_request_headers(client, url, std::move(headers), browser, options.cookie_jar.get());
    if (!page) co_return std::unexpected(std::move(page.error()));
    net::Resolution resolution;
    resolution.address = url.serialize();
    resolution.headers = first_request_headers(options, std::move(page->headers));
    resolution.cookie_jar = options.cookie_jar;
    resolution.default_user_agent = options.default_agent;
    auto resolving = resolve_link(client, std::move(resolution), SiteHandlers(options.site_handlers));
    auto racing = engine::resolve_cancellable(std::move(resolving), std::move(cancel));
    auto resolved = co_await std::move(racing);
    if (!resolved) co_return resolved;
    const auto final_url = net::Url::parse(resolved->final_address).value_or(url);
    if (auto refused =
            classify_answer(resolved->status, resolved->headers, final_url, false, options.site_handlers);
        refused && refused->kind() != FailureKind::GotWebPage) {
        co_return std::unexpected(std::move(*refused));
    }
    co_return resolved;
}

asio::awaitable<std::expected<DecodedPage, engine::DownloadFailure>> fetch_page(
    EngineRequest request, net::Url url, std::size_t limit, platform::CancelToken cancel) {
    auto executor = co_await asio::this_coro::executor;
    DownloadClient client(executor, client_settings(request.options), std::make_shared<net::ServerInfo>());
    auto opening = open_page(client, request.options, std::move(request.headers), url, std::move(cancel));
    auto resolved = co_await std::move(opening);
    if (!resolved) co_return std::unexpected(std::move(resolved.error()));
    std::string bytes;
    if (resolved->body) {
        auto reading = read_body_limited(*resolved->body, limit);
        auto read = co_await std::move(reading);
        if (!read) co_return std::unexpected(std::move(read.error()));
        bytes = std::move(*read);
    }
    std::optional<std::string> charset;
    if (const auto type = net::header_value(resolved->headers, "Content-Type")) charset = charset_of(*type);
    co_return DecodedPage{
        decode_page(bytes, charset ? std::optional<std::string_view>(*charset) : std::nullopt),
        resolved->final_address};
}

}  // namespace kzo::engine
