#include "tools/streams/refresh_failure.hpp"

#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

engine::RunError refresh_failure_error(const RefreshFailure& failure) {
    using namespace refresh_failure;
    return std::visit(
        platform::Overloaded{
            [](const Lookup& e) { return relookup_failure_message(e.failure); },
            [](const NoAddress& e) { return no_format_address_message(e.format_id); },
            [](const Playlist& e) { return media_playlist_failure_error(e.failure); },
            [](const ReadLost&) {
                return engine::RunError(engine::RunError::Message{"the playlist read stopped", {}});
            },
        },
        failure);
}

std::string refresh_failure_text(const RefreshFailure& failure) {
    return engine::run_error_log_text(refresh_failure_error(failure));
}

engine::RunError no_format_address_message(std::string format_id) {
    return engine::RunError::Message{"yt-dlp gave no address for format {format}",
                                     {{"format", std::move(format_id)}}};
}

std::string no_format_address_text(std::string format_id) {
    return engine::run_error_log_text(no_format_address_message(std::move(format_id)));
}

}  // namespace kzo::tools
