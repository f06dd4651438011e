#pragma once
// A looked-up video put into the video window's record: its title (the browser's file name for a direct
// link), the sound tracks with the one to keep or prefer, the qualities for that track, the subtitle menu
// with its preselected entry, and the part's times made from the video's length. Window thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/video/video_page.hpp"

namespace kzo::app {

// `has_ffmpeg` and the tools are the window's probe, made here when it has not been yet.
void apply_video_lookup(VideoPage& page, tools::VideoInfo info);
// The title a direct media link shows: the browser's file name without its media extension; none when
// the site's own title stands.
std::optional<std::string> direct_link_title(const VideoPage& page, const tools::VideoInfo& info,
                                             std::string_view address);
// The subtitle menu's entry to start with: 0 none, 1 all of the uploader's (with two or more of them),
// then the choices in order.
std::size_t preselect_subtitle(const std::vector<tools::SubtitleChoice>& choices, const model::Subs& wanted);
// The menu's entries, as the window lists them, with the choice each stands for.
std::size_t subtitle_offset(const std::vector<tools::SubtitleChoice>& choices);

// The helpers as found now: the tools folder, yt-dlp, ffmpeg and the own Node.js copy.
VideoHelpers probe_video_helpers();
// The same from a scan of the helpers (none: nothing scanned, so nothing found).
VideoHelpers video_helpers_of(const HelpersView& view);

}  // namespace kzo::app
