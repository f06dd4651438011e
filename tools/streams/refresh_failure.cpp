#include "tools/streams/refresh_failure.hpp"

#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

engine::RunError refresh_failure_error(const RefreshFailure& failure) {
    using namespace refresh_failure;
    return std::visit(
        platform::Overloaded{
            [](const Lookup& e) { return relookup_failure_message(e.failure); },
            [](const NoAddress&) { return no_stream_address_message(); },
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

engine::RunError no_stream_address_message() {
    return engine::RunError::Message{"no address for the stream", {}};
}

}  // namespace kzo::tools
