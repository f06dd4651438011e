#pragma once
// The question a torrent start asks before it uses files the program did not make (id
// "torrent-file-permission", titled "Use existing torrent files"): one question at a time, the oldest
// first, taken from the door only while none is shown. Yes lets the start use the files; No, Escape, Enter
// (No is the default) and the close box decline. Every question shown is answered exactly once, which wakes
// its start; the next one shows from the following frame.

#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/torrent_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kConsentWindowId = "torrent-file-permission";
inline constexpr float kConsentWidth = 540;   // pt
inline constexpr float kConsentHeight = 112;  // pt, before the question's extra lines

void torrent_consent_step(TorrentDoor& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
