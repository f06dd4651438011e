#pragma once
// The Click'n'Load site prompt (id "cnl-site", 420 x 116 pt): a page posted links from a site the user has
// neither allowed nor blocked, and the links wait until the user answers Allow (the site's links go to the
// link grabber and the site is remembered as allowed), Block (dropped, remembered as blocked) or Not now
// (dropped, nothing remembered; also Escape and the close box). The prompt's state and the answer's effects
// are the core's, behind the door; one site is asked at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/scheduler_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kCnlSiteSize{420, 116};  // pt
inline constexpr std::string_view kCnlSiteId = "cnl-site";

// Zero is what a pass that did not run the window (another window's own pass) gives: nothing answered.
enum class CnlSiteChoice : std::uint8_t { Open = 0, Allow = 1, Block = 2, NotNow = 3 };

// The question for a site (none: unknown) and its number of links.
std::string cnl_site_question(const std::optional<std::string>& site, std::uint64_t count);

// One frame of the body from (left, top).
CnlSiteChoice cnl_site_dialog(Ui& ui, float width, const std::optional<std::string>& site,
                              std::uint64_t count, float left, float top);

// The prompt's step of the main window's frame: shown while the core asks about a site, its answer handed to
// the door.
void cnl_site_step(SchedulerDoor& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
