#pragma once
// The update check window (id "updates", 440 points wide; 250 high while a newer release is shown, else
// 96): whether a newer release exists, its notes, and its download and installation on request. The menu's
// check opens it and shows what that check answers; a newer release that the automatic check found opens it
// by itself. "Update now" fetches, verifies and installs the file that fits this copy; without the signed
// checksum list or such a file, "Download" opens the release page instead. An install done without a
// hand-over quits so that the new copy takes over; a .deb is handed over with the command that installs it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/release_notes.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kUpdatesId = "updates";
inline constexpr float kUpdatesWidth = 440;       // pt
inline constexpr float kUpdatesTallHeight = 250;  // pt, with a release shown
inline constexpr float kUpdatesShortHeight = 96;  // pt

// The name of the release's file that fits this copy, when the release carries the signed checksum list
// too; none means the update can only be downloaded by hand.
std::optional<std::string> installable_file(const app::ProgramRelease& release, app::InstallKind kind);

// What the window keeps while it is open.
struct UpdateWindowState {
    std::optional<app::ProgramRelease> offered;       // the automatic check's release; none: the menu's check
    std::shared_ptr<app::UpdateJob> job;              // the running download and install
    std::optional<app::UpdateInstalled> handed_over;  // a package left for the user's package manager
    std::optional<app::UpdateFailure> install_failed;  // worded as it is drawn
    bool check_at_start = true;
};

enum class UpdateOutcome : std::uint8_t { KeepOpen, Close, PageOpened };

// One frame of the body for a check's answer (none while it runs).
UpdateOutcome update_dialog(Ui& ui, WindowModel& door, UpdateWindowState& s,
                            const std::optional<app::UpdateCheckResult>& check, Vec2 origin, float height);

// The window's step of the main window's frame.
void update_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
