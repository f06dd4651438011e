#pragma once
// Why yt-dlp's fresh answer for one format is not at hand, kept as a value from the thread that asked until
// the stream's fetch words it in English, as its log and the run's retry take it, or the engine's renewal
// keeps its catalogue message: the page's look-up, the information file, the formats' run, or a format gone.

#include <optional>
#include <string>
#include <variant>

#include "platform/files/io_error.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {

// Why yt-dlp's look-up of one video gave no record: its run failed, or it printed no JSON.
struct VideoLookupFailure {
    std::optional<ProcError> run;  // none: no readable record
};
// "yt-dlp gave no video information", or the run's words.
std::string video_lookup_failure_text(const VideoLookupFailure& failure);

// Why the chosen formats are not known: yt-dlp's command or run failed, or it printed no record to read.
struct FormatsFailure {
    std::optional<ProcError> run;  // none: no readable "JQVJ " line
};
// "yt-dlp gave no choice of formats", or the run's words.
std::string formats_failure_text(const FormatsFailure& failure);

namespace relookup_failure {
struct Lookup {
    VideoLookupFailure failure;
};
struct NoFolder {};  // no private folder for the information file
struct Unwritten {   // the information file was not written
    platform::IoError io;
};
struct Formats {
    FormatsFailure failure;
};
struct Gone {  // the page no longer offers the format
    std::string format_id;
};
}  // namespace relookup_failure

using RelookupFailure =
    std::variant<relookup_failure::Lookup, relookup_failure::NoFolder, relookup_failure::Unwritten,
                 relookup_failure::Formats, relookup_failure::Gone>;
// "the page no longer offers format 137", "Cannot write the video information: ...", the look-up's words...
std::string relookup_failure_text(const RelookupFailure& failure);

// The same as catalogue messages, worded where they are shown.
engine::RunError video_lookup_failure_message(const VideoLookupFailure& failure);
engine::RunError formats_failure_message(const FormatsFailure& failure);
engine::RunError relookup_failure_message(const RelookupFailure& failure);
// "Cannot write the video information: {error}", a file error's own sentence worded with it.
engine::RunError info_unwritten(const platform::IoError& error);

}  // namespace kzo::tools
