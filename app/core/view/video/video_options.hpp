#pragma once
// Which of the video window's options may be used for the chosen quality, the helpers found and the
// looked-up video, and for each disabled one the reason its hover text gives (an English source text,
// translated where it is shown). Pure reads of the window's record.

#include <string_view>

#include "app/core/view/video/video_page.hpp"

namespace kzo::app {

struct OptionState {
    bool enabled = false;
    std::string_view why;  // empty: no hover text
    bool operator==(const OptionState&) const = default;
};

struct VideoOptionStates {
    OptionState subtitles, embed_subtitles, only_part, embed_chapters, split_chapters, cover;
    bool operator==(const VideoOptionStates&) const = default;
};

VideoOptionStates video_option_states(const VideoPage& page);

}  // namespace kzo::app
