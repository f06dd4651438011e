/*
 * Asks ffprobe about one file and turns its JSON answer into durations or codec names. Each probe
 * builds the arguments, runs the helper with the shared time limit and passes the output to its
 * reader; the readers start no process and work on any text given to them. is_sound_or_picture
 * picks the streams for both, so subtitle or data streams show up in neither list.
 */
#include "tools/runs/media_probe.hpp"

#include <charconv>
#include <cmath>

#include "json/reader.hpp"
#include "tools/helpers/captured_run.hpp"

namespace kzo::tools {

namespace {

constexpr std::chrono::seconds kProbeLimit{60};

// ffprobe writes durations as text; a number, a negative or a non-finite value is not one.
std::optional<double> usable_duration(const json::Value* value) {
    // Takes the pointer as find returns it, so a missing field needs no check by the caller.
    if (!value) return std::nullopt;
    const std::string* text = value->if_string();
    if (!text || text->empty()) return std::nullopt;
    double parsed = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    // The whole text must be used up: "12.5" is read, "N/A" and "12.5s" are not.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", which this turns away.
    if (!std::isfinite(parsed) || parsed < 0) return std::nullopt;
    return parsed;
}

bool is_sound_or_picture(const json::Value& stream) {
    if (!stream.is_object()) return false;
    const json::Value* type = stream.find("codec_type");
    const std::string* text = type ? type->if_string() : nullptr;
    return text && (*text == "audio" || *text == "video");
}

HelperCommand probe_command(const std::filesystem::path& ffprobe, std::vector<std::string> args) {
    HelperCommand command;
    command.program = ffprobe;
    command.args = std::move(args);
    return command;
}

}  // namespace

std::optional<MediaDurations> read_durations(std::string_view json_text, std::string_view error_lines) {
    // FFmpeg prints this when a duration is only a guess from the bitrate, so the whole answer is
    // dropped, stream durations included.
    if (error_lines.find("Estimating duration from bitrate") != std::string_view::npos) return std::nullopt;
    auto value = json::parse(json_text);
    if (!value) return std::nullopt;
    MediaDurations durations;
    const json::Value* streams = value->find("streams");
    // A stream without a usable duration keeps its place as an empty entry: one of "10.0" followed
    // by one with none gives two entries. Only the duration of the whole file is required.
    if (const json::Elements* list = streams ? streams->if_array() : nullptr)
        for (const json::Value& stream : *list)
            if (is_sound_or_picture(stream))
                durations.streams.push_back(usable_duration(stream.find("duration")));
    const json::Value* format = value->find("format");
    std::optional<double> whole =
        format && format->is_object() ? usable_duration(format->find("duration")) : std::nullopt;
    if (!whole) return std::nullopt;
    durations.format = *whole;
    return durations;
}

std::optional<std::vector<std::string>> read_codecs(std::string_view json_text) {
    auto value = json::parse(json_text);
    if (!value) return std::nullopt;
    const json::Value* streams = value->find("streams");
    const json::Elements* list = streams ? streams->if_array() : nullptr;
    if (!list) return std::nullopt;
    std::vector<std::string> codecs;
    for (const json::Value& stream : *list) {
        if (!is_sound_or_picture(stream)) continue;
        const json::Value* name = stream.find("codec_name");
        // A stream without a codec name is skipped, so this list, unlike the durations, can be
        // shorter than the number of sound and picture streams.
        if (const std::string* text = name ? name->if_string() : nullptr) codecs.push_back(*text);
    }
    // An empty list is never returned; callers get at least one codec or none.
    if (codecs.empty()) return std::nullopt;
    return codecs;
}

std::optional<MediaDurations> probe_duration(const std::filesystem::path& ffprobe,
                                             const std::filesystem::path& file) {
    // The level must stay at "warning": at "error" ffprobe would not print the bitrate line that
    // read_durations looks for.
    auto ran = run_captured_child(
        probe_command(ffprobe, {"-v", "warning", "-show_entries",
                                "format=duration:stream=codec_type,duration", "-of", "json", file_arg(file)}),
        "ffprobe", kProbeLimit);
    if (!ran) return std::nullopt;
    std::string errors;
    // Lines are joined with a line feed, so the search cannot match words that run from one line
    // into the next.
    for (const std::string& line : ran->helper.tail()) errors += (errors.empty() ? "" : "\n") + line;
    return read_durations(ran->out, errors);
}

std::optional<std::vector<std::string>> probe_codecs(const std::optional<std::filesystem::path>& ffprobe,
                                                     const std::filesystem::path& file) {
    // Without an ffprobe path the answer is none, the same as for a failed run.
    if (!ffprobe) return std::nullopt;
    auto out =
        run_captured(probe_command(*ffprobe, {"-v", "error", "-show_entries", "stream=codec_type,codec_name",
                                              "-of", "json", file_arg(file)}),
                     "ffprobe", kProbeLimit);
    if (!out) return std::nullopt;
    return read_codecs(*out);
}

}  // namespace kzo::tools
