#pragma once
// What ffprobe says of a finished media file: how long it and each sound and picture stream play, and
// which codecs they use. Nothing (and no message) whenever the answer cannot be trusted or read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::tools {

struct MediaDurations {
    std::vector<std::optional<double>> streams;  // sound and picture streams, in ffprobe's order
    double format = 0;                           // the whole file
    bool operator==(const MediaDurations&) const = default;
};

std::optional<MediaDurations> probe_duration(const std::filesystem::path& ffprobe,
                                             const std::filesystem::path& file);
std::optional<std::vector<std::string>> probe_codecs(const std::optional<std::filesystem::path>& ffprobe,
                                                     const std::filesystem::path& file);

// The readers of ffprobe's answers, for the probes and the tests.
std::optional<MediaDurations> read_durations(std::string_view json_text, std::string_view error_lines);
std::optional<std::vector<std::string>> read_codecs(std::string_view json_text);

}  // namespace kzo::tools
