#pragma once
// The look-up the video dialog and the console use: yt-dlp's first look, and, when yt-dlp only knew the
// page through its generic extractor (or not at all), the video the page itself declares, looked up with
// the page as its referer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/request/options.hpp"
#include "engine/resolve/declared_videos.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/runs/lookups.hpp"

namespace kzo::tools {

struct DeclaredVideo {
    std::string video;  // the address handed to yt-dlp
    std::string page;
    std::optional<std::string> title;  // at most 300 characters
    bool operator==(const DeclaredVideo&) const = default;
};

struct DeclaredLookup {
    std::expected<PageLookup, ProcError> lookup;
    std::optional<DeclaredVideo> declared;  // only with the look-up of the declared video
};

struct EngineContext {
    platform::Runtime* runtime = nullptr;
    engine::DownloadOptions options;
    // The connection choices whose site rules and exceptions the page's requests follow; none: no rules.
    std::shared_ptr<const engine::NetworkOptions> network = nullptr;
};

// The context of the user's downloads with `network`'s choices (none: the defaults, no site rules).
EngineContext engine_context(platform::Runtime* runtime,
                             std::shared_ptr<const engine::NetworkOptions> network);

// A request as the browser would send it to `address`: its referer and Cookie header, then the site's rules
// as a download of that address would have them, then the browser's user agent, which wins over a rule's.
engine::EngineRequest browser_request(const BrowserData& context, const EngineContext& engine,
                                      const net::Url& address);

// Blocks the calling thread, which must not be one of the runtime's.
DeclaredLookup lookup_with_declared(const std::filesystem::path& ytdlp, std::string_view address,
                                    const BrowserData& context, const EngineContext& engine,
                                    const RunSettings& settings);

// The size the server gives for a directly downloadable file, asked as a download's first request is, with
// the browser's referer, origin, Cookie header and agent; none for an address that does not parse or any
// failure. Blocks the calling thread, which must not be one of the runtime's.
std::optional<std::uint64_t> probe_direct_size(const EngineContext& engine, std::string_view address,
                                               const BrowserData& context);
// A direct file none of whose formats has a size: each format gets the size the server gives, as exact.
void fill_direct_size(VideoInfo& info, const EngineContext& engine, std::string_view address,
                      const BrowserData& context);

// Whether yt-dlp's answer shows it did not really know the page.
bool should_consult_page(const net::Url& address, const std::expected<PageLookup, ProcError>& first);

std::optional<DeclaredVideo> choose_declared_video(const engine::PageVideos& videos, const net::Url& page);
std::string declared_title(std::string_view name, const net::Url& page);
// (end of the text before, start of the text after) for each separator, as byte positions.
std::vector<std::pair<std::size_t, std::size_t>> title_separators(std::string_view text);
// A host on this computer or a private network.
bool is_private_host(std::string_view host);

}  // namespace kzo::tools
