#pragma once
// The pieces the video window's body is drawn from, each at the content's origin: the top rows (address,
// offers, status and error lines), the quality list, the option rows, the playlist part and the part's time
// fields. Window thread only.

#include <optional>
#include <string>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

inline constexpr float kVideoListTop =
    96;  // pt below the origin: the quality list's and the playlist's place
inline constexpr float kVideoRowsTop = 258;

// The rows below the list move down by this while the sound row shows.
float sound_row_shift(const app::VideoPage& page);
void video_top_rows(Ui& ui, WindowModel& door, app::VideoPage& page, Vec2 o);
// A failure too wide for the error line, wrapped inside the empty quality list.
void video_wide_error(Ui& ui, const app::VideoPage& page, Vec2 o);
void video_quality_list(Ui& ui, app::VideoPage& page, Vec2 o);
// The y below the last option row.
float video_option_rows(Ui& ui, app::VideoPage& page, Vec2 o);
void playlist_view(Ui& ui, app::PlaylistPart& part, float x, float y, bool show_status, float status_right);
// A check box shown unticked while disabled, its flag written only while enabled, with the reason as its
// hover text.
Response option_box(Ui& ui, float x, float y, bool& flag, std::string_view caption,
                    const app::OptionState& state);
// The part row with its cut, from its top `y`; the y of the chapters row.
float part_rows(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y);
// The chapters and cover rows from their top `y`; the button row's top.
float chapter_rows(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y);
// A time box: digits and ":" only, the arrow and page keys step it while focused, rewritten when it loses
// the focus. `error` draws the error frame.
Response time_field(Ui& ui, Rect r, std::string& text, std::optional<std::uint32_t> maximum,
                    bool always_hours, bool enabled, bool error);

}  // namespace kzo::window
