#pragma once
// Small decisions on a looked-up video: the subtitle languages offered, whether the tallest picture needs a
// merge, a sound language matching a wanted one, containers that hold subtitles, a choice for a height.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/video/sound_language.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::tools {

struct SubtitleChoice {
    std::string language;
    std::string name;
    bool automatic = false;
    bool operator==(const SubtitleChoice&) const = default;
};

struct HeightPick {
    enum class Kind { Exact, Nearest, None };
    Kind kind = Kind::None;
    std::optional<std::uint32_t> wanted;
    std::optional<Choice> choice;
    std::size_t index = 0;
};

// The subtitle tracks, then the automatic captions in the original, the video's, the preferred or English
// language that no track already offers.
std::vector<SubtitleChoice> subtitle_choices(const VideoInfo& info, std::string_view preferred);
bool best_needs_merge(const std::vector<Format>& formats);
std::optional<AudioLanguage> find_audio_language(const std::vector<AudioLanguage>& languages,
                                                 std::string_view wanted);
bool holds_subtitles(std::string_view extension);
HeightPick choice_for_height(const std::vector<Choice>& choices, std::optional<std::uint32_t> wanted);

}  // namespace kzo::tools
