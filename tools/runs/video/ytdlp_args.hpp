#pragma once
// The yt-dlp command lines of a video run: the download list (output template, format, the JQV* print
// templates, cuts, chapters, subtitles, ffmpeg), the shorter formats and subtitle lists, the parsers of the
// user's format option, and the wrapping every run gets (environment, cookies, runtime, network, the
// information file loaded instead of the page).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/helpers/helper_child.hpp"
#include "tools/runs/run_settings.hpp"

namespace kzo::tools {

struct AudioFormat {
    std::string selector;
    std::optional<std::string> quality;  // mp3 only: "0" or "320K", "256K", "192K", "128K"
    std::string codec;                   // "mp3", "opus" or "flac"
    bool operator==(const AudioFormat&) const = default;
};

// "mp3:320", "mp3:0", "opus:", "flac:", each optionally followed by a language filter.
std::optional<AudioFormat> parse_audio_format(std::string_view option);
std::optional<std::string> parse_mp3_quality(std::string_view codec_part);
// The option takes sound only (or the ending is a sound-only container).
bool check_format_option(std::string_view option, std::string_view ending);

struct Subs {
    std::vector<std::string> langs;  // the single entry "all": every language
    bool embed = false;
    bool automatic = false;
    bool operator==(const Subs&) const = default;
};
std::vector<std::string> subtitle_args(const Subs& subs, bool have_ffmpeg);

struct Part {
    std::uint32_t from = 0;  // whole seconds
    std::uint32_t to = 0;
    bool exact = false;
    bool operator==(const Part&) const = default;
};

// What the lists are made from.
struct RunArgsInput {
    std::filesystem::path folder;  // absolute
    std::string stem;
    std::string format_option;
    std::optional<std::uint64_t> rate_limit;
    std::optional<std::filesystem::path> ffmpeg;
    Subs subs;
    std::optional<Part> part;
    std::vector<std::string> request_args;  // write_cookie_file's
    bool own_fetch = false;
    bool embed_chapters = false;
    bool split_chapters = false;
    bool long_paths = true;
};

struct RunArgLists {
    std::vector<std::string> download;
    std::vector<std::string> formats;
    std::vector<std::string> subtitles;
    std::optional<AudioFormat> audio;
};

// The folder joined with the stem, every "%" doubled (in the folder too), and ".%(ext)s".
std::string output_template(const std::filesystem::path& folder, std::string_view stem);
// Without ffmpeg generic alternatives first avoid HLS: "bv*+ba/b" becomes "bv*+ba/b[protocol!*=m3u8]/b".
std::string format_without_ffmpeg(std::string_view option);
std::string chapter_template(const std::filesystem::path& folder, std::string_view stem, bool long_paths);
RunArgLists build_run_args(const RunArgsInput& input);

// The command of one video run of yt-dlp: the run's list between the settings' switches, the runtime,
// certificate and network arguments, then "--load-info-json" and the file (no address).
std::expected<HelperCommand, ProcError> ytdlp_common_args(const RunSettings& settings,
                                                          const std::filesystem::path& ytdlp,
                                                          const std::vector<std::string>& args,
                                                          const std::filesystem::path& info_file,
                                                          std::string_view page);

// The run reads the browser's cookies: the settings' source, "--cookies" or "--cookies-from-browser",
// unless "--no-cookies-from-browser".
bool uses_cookies(const std::vector<std::string>& args, const RunSettings& settings);

}  // namespace kzo::tools
