#include "tools/runs/manifest_lookup.hpp"

#include "engine/resolve/fetch_page.hpp"
#include "tools/manifest/manifest_info.hpp"

namespace kzo::tools {

namespace {

asio::awaitable<std::optional<engine::DecodedPage>> fetch_playlist(const net::Url& address,
                                                                   const BrowserData& context,
                                                                   const EngineContext& engine,
                                                                   platform::CancelToken cancel) {
    engine::EngineRequest request = browser_request(context, engine, address);
    auto page = co_await engine::fetch_page(std::move(request), address, kManifestReadLimit, cancel);
    if (!page || cancel.is_cancelled()) co_return std::nullopt;
    co_return std::move(*page);
}

}  // namespace

asio::awaitable<std::optional<VideoInfo>> lookup_manifest(std::string address, BrowserData context,
                                                          EngineContext engine,
                                                          platform::CancelToken cancel) {
    if (!engine.runtime || !is_manifest_address(address)) co_return std::nullopt;
    const auto url = net::Url::parse(address);
    if (!url) co_return std::nullopt;
    const auto master = co_await fetch_playlist(*url, context, engine, cancel);
    if (!master) co_return std::nullopt;
    const auto final_address = net::Url::parse(master->final_url);
    if (!final_address) co_return std::nullopt;
    // A master playlist that moved to another origin takes the browser's page data no further: that
    // site's cookies and referer are not for the new one.
    if (!(address_origin(*final_address) == address_origin(*url))) {
        context.cookies.reset();
        context.referer.reset();
        context.origin.reset();
    }
    const auto media_address = first_media_address(master->text, *final_address);
    const auto media_url = media_address ? net::Url::parse(*media_address) : std::nullopt;
    if (!media_url) co_return std::nullopt;
    const auto media = co_await fetch_playlist(*media_url, context, engine, cancel);
    if (!media) co_return std::nullopt;
    co_return manifest_video_info(master->text, *final_address, media->text);
}

}  // namespace kzo::tools
