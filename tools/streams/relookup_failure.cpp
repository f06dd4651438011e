#include "tools/streams/relookup_failure.hpp"

#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

engine::RunError video_lookup_failure_message(const VideoLookupFailure& failure) {
    if (failure.run) return proc_error_message(*failure.run);
    return engine::RunError::Message{"yt-dlp gave no video information", {}};
}

engine::RunError formats_failure_message(const FormatsFailure& failure) {
    if (failure.run) return proc_error_message(*failure.run);
    return engine::RunError::Message{"yt-dlp gave no choice of formats", {}};
}

engine::RunError relookup_failure_message(const RelookupFailure& failure) {
    using namespace relookup_failure;
    using Message = engine::RunError::Message;
    return std::visit(
        platform::Overloaded{
            [](const Lookup& e) { return video_lookup_failure_message(e.failure); },
            [](const NoFolder&) {
                return engine::RunError(Message{"Cannot write the video information: no private folder", {}});
            },
            [](const Unwritten& e) { return info_unwritten(e.io); },
            [](const Formats& e) { return formats_failure_message(e.failure); },
            [](const Gone& e) {
                return engine::RunError(
                    Message{"the page no longer offers format {format}", {{"format", e.format_id}}});
            },
        },
        failure);
}

engine::RunError info_unwritten(const platform::IoError& error) {
    return engine::RunError::Message{"Cannot write the video information: {error}", {}}.with_error("error",
                                                                                                   error);
}

// The English of each is its message's, so the log and the retry's checks read what the row shows.
std::string video_lookup_failure_text(const VideoLookupFailure& failure) {
    return engine::run_error_log_text(video_lookup_failure_message(failure));
}

std::string formats_failure_text(const FormatsFailure& failure) {
    return engine::run_error_log_text(formats_failure_message(failure));
}

std::string relookup_failure_text(const RelookupFailure& failure) {
    return engine::run_error_log_text(relookup_failure_message(failure));
}

}  // namespace kzo::tools
