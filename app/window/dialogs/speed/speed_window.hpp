#pragma once
// The Speed Limiter settings window (id "speed-settings"): the limit for one file inside its sentence, the
// limiter switched on at start, and the limit for all downloads together with "Only while I'm using the
// computer" (both disabled while the shared limit is off, their values kept). OK or Enter hands the five
// values to the door, which writes them and applies the rates to the running downloads; Cancel, Escape and
// the close box change nothing. The LimiterSettings command's window request opens it afresh from the
// settings; its state lives in the context's memory while it is open.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kSpeedSettingsId = "speed-settings";
inline constexpr float kSpeedSettingsWidth = 453;   // pt
inline constexpr float kSpeedSettingsHeight = 197;  // pt, before the note's lines beyond three

struct SpeedSettingsState {
    std::string file_limit_text;
    std::string shared_limit_text;
    float note_growth = 0;  // pt
    bool on_startup = false;
    bool shared_on = false;
    bool only_active = false;
};

SpeedSettingsState speed_settings_state(const app::SpeedSettings& values);

struct SpeedAnswer {
    enum class Kind : std::uint8_t { StillOpen, Apply, Cancelled };
    Kind kind = Kind::StillOpen;
    app::SpeedSettings values;  // Apply
};

// One frame of the body at the content rectangle `content`.
SpeedAnswer speed_limiter_dialog(Ui& ui, SpeedSettingsState& state, Rect content);

// The window's step of the main window's frame: opened by the LimiterSettings command's request, shown
// while open, its OK handed to the door once.
void speed_settings_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
