#pragma once
// The video window's samples for windows opened by name. "video-adaptive", "video-dubbed", "video-subs",
// "video-part" and "video-playlist" open the window through their command and wait as named requests;
// once the window is open each loads its sample as a finished look-up's answer, then picks what its
// argument names: the runtime mark, a sound track and a format by label, a part range, a playlist preset.

#include <string_view>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The sample of that name with its argument put into the record; false for a name that is none of them.
bool apply_video_sample(app::VideoPage& page, std::string_view name, std::string_view argument);

// Takes the waiting named requests of the samples once the video window is open.
void video_samples_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
