#include "tools/streams/relookup_failure.hpp"

#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

std::string video_lookup_failure_text(const VideoLookupFailure& failure) {
    return failure.run ? fmt_proc_error(*failure.run) : std::string("yt-dlp gave no video information");
}

std::string formats_failure_text(const FormatsFailure& failure) {
    return failure.run ? fmt_proc_error(*failure.run) : std::string("yt-dlp gave no choice of formats");
}

std::string relookup_failure_text(const RelookupFailure& failure) {
    using namespace relookup_failure;
    return std::visit(
        platform::Overloaded{
            [](const Lookup& e) { return video_lookup_failure_text(e.failure); },
            [](const NoFolder&) {
                return std::string("Cannot write the video information: no private folder");
            },
            [](const Unwritten& e) { return "Cannot write the video information: " + e.io.text; },
            [](const Formats& e) { return formats_failure_text(e.failure); },
            [](const Gone& e) { return "the page no longer offers format " + e.format_id; },
        },
        failure);
}

}  // namespace kzo::tools
