#include "tools/streams/refresh_failure.hpp"

#include <fmt/format.h>

#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

std::string refresh_failure_text(const RefreshFailure& failure) {
    using namespace refresh_failure;
    return std::visit(platform::Overloaded{
                          [](const Lookup& e) { return relookup_failure_text(e.failure); },
                          [](const NoAddress& e) { return no_format_address_text(e.format_id); },
                          [](const Playlist& e) { return media_playlist_failure_text(e.failure); },
                          [](const ReadLost&) { return std::string("the playlist read stopped"); },
                      },
                      failure);
}

std::string no_format_address_text(std::string_view format_id) {
    return fmt::format("yt-dlp gave no address for format {}", format_id);
}

}  // namespace kzo::tools
