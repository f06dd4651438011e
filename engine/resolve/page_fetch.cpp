#include "engine/resolve/page_fetch.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/resolve/resolve_link.hpp"

namespace kzo::engine {

namespace {

asio::awaitable<std::expected<FetchedPage, engine::DownloadFailure>> fetch_with(
    std::shared_ptr<DownloadClient> client, std::shared_ptr<net::CookieJar> jar, SiteRequest request,
    std::size_t limit) {
    net::Resolution resolution;
    resolution.address = std::move(request.address);
    resolution.headers = std::move(request.headers);
    resolution.body = std::move(request.body);
    resolution.cookie_jar = std::move(jar);
    auto resolving = resolve_link(*client, std::move(resolution));
    auto resolved = co_await std::move(resolving);
    if (!resolved) co_return std::unexpected(std::move(resolved.error()));
    FetchedPage page;
    page.address = std::move(resolved->final_address);
    page.status = resolved->status;
    page.headers = std::move(resolved->headers);
    if (resolved->body) {
        auto reading = resolved->body->read_all(limit);
        auto body = co_await std::move(reading);
        if (!body) co_return std::unexpected(std::move(body.error()));
        page.body = std::move(*body);
    }
    co_return page;
}

}  // namespace

PageFetch client_page_fetch(std::shared_ptr<DownloadClient> client, std::shared_ptr<net::CookieJar> jar) {
    return [client = std::move(client), jar = std::move(jar)](SiteRequest request, std::size_t limit) {
        return fetch_with(client, jar, std::move(request), limit);
    };
}

}  // namespace kzo::engine
