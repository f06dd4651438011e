#pragma once
// Clips for the tests of Debian's yt-dlp against a test's own nginx: made by ffmpeg from its own test sources
// in the server's root, so nothing comes from elsewhere.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/installed.hpp"

namespace kzo::testing {

inline constexpr const char* kYtdlp = "/usr/bin/yt-dlp";
inline constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

struct ClipSpec {
    int seconds = 2;
    std::string size = "160x120";
    std::string video_codec = "libx264";
    // A sine tone in AAC, cut to the picture's length.
    bool sound = true;
};

// ffmpeg, quiet and overwriting, with `args` (the last its output) in `folder`, or in the test's own folder
// when none is given; the error carries ffmpeg's.
std::expected<void, std::string> run_ffmpeg(const std::vector<std::string>& args,
                                            std::optional<std::filesystem::path> folder = std::nullopt);

// ffmpeg's test picture at 10 frames a second as `spec` says, written in `folder` with `output_args` last
// (the file name, or a muxer's options and its file); the error carries ffmpeg's.
std::expected<void, std::string> make_clip(const std::filesystem::path& folder,
                                           const std::vector<std::string>& output_args,
                                           const ClipSpec& spec = {});

// What such a test lacks here ("ffmpeg is not installed (/usr/bin/ffmpeg)"): yt-dlp, ffmpeg when
// `with_ffmpeg`, or nginx; none when all are there.
std::optional<std::string> video_tools_missing(bool with_ffmpeg = true);

}  // namespace kzo::testing

// Skips the running test (or fails it where every tool is required) unless yt-dlp, nginx and, unless
// `false` is given, ffmpeg are installed.
#define KZO_SKIP_WITHOUT_VIDEO_TOOLS(...)                                                \
    if (auto kzo_lacks = ::kzo::testing::video_tools_missing(__VA_ARGS__); !kzo_lacks) { \
    } else                                                                               \
        KZO_SKIP_MISSING() << *kzo_lacks
