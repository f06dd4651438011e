#pragma once
// Sound languages of a video with several tracks, and the quality choices narrowed to one of them: every
// selector asks yt-dlp for sound in that language first.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/video/video_info.hpp"

namespace kzo::tools {

struct AudioLanguage {
    std::string language;
    bool original = false;
    bool operator==(const AudioLanguage&) const = default;
};

// Empty when the video has fewer than two sound languages; the original one first.
std::vector<AudioLanguage> audio_languages(const VideoInfo& info);
// `language`: a picked entry's language; none (or one not offered) takes the first entry.
std::vector<Choice> offered_choices(const VideoInfo& info, bool ffmpeg,
                                    const std::optional<std::string>& language);
// "[language=en-US]", or "[language^=en]" by the primary subtag.
std::optional<std::string> language_filter(std::string_view code, bool by_prefix);
std::string with_language_filter(std::string_view selector, std::string_view filter);
std::optional<std::string> language_filter_code(std::string_view text);
// A conversion request ("mp3:192", "opus:", "flac:") and its language filter, if any.
std::optional<std::pair<std::string, std::optional<std::string>>> split_conversion_selector(
    std::string_view selector);

// The arguments of one yt-dlp attempt: as given, or without the user's cookie options once the runs fell
// back to working without the browser's cookies.
std::vector<std::string> attempt_args(bool without_cookies, const std::vector<std::string>& args);

}  // namespace kzo::tools
