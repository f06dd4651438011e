#pragma once
// Media files made by the tests with the system's ffmpeg from its own test sources (lavfi): nothing comes
// from elsewhere.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/video_clips.hpp"

namespace kzo::tools::test {

inline std::optional<std::filesystem::path> system_program(const char* name) {
    std::filesystem::path path = std::filesystem::path("/usr/bin") / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    return std::nullopt;
}

// ffmpeg -y with the arguments and the output; true when it made the file.
inline bool make_media(const std::filesystem::path& out, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("file:" + out.string());
    return kzo::testing::run_ffmpeg(all) && std::filesystem::exists(out);
}

// Sound and picture test sources for `seconds`.
inline std::vector<std::string> av_source(int seconds) {
    std::string d = std::to_string(seconds);
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + d,
            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d};
}

inline std::vector<std::string> sound_source(int seconds) {
    return {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds)};
}

inline std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace kzo::tools::test
