#pragma once
// The archive windows of finished downloads: the password prompt ("archive-password", 380 x 136 pt) while an
// extraction waits for a password, the damaged-archive notice ("damaged-archive", 400 x 118) after an
// archive test found errors, offering to download it again, and the 7-Zip notice ("needs-7zip", 400 x 118)
// when a 7z or RAR archive needs the program that is not installed. Each waits while the user is busy. Their
// states are the core's, behind the door; what the typed password does is the extraction queue's.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kArchivePasswordSize{380, 136};  // pt
inline constexpr Vec2 kArchiveNoticeSize{400, 118};    // pt
inline constexpr std::string_view kSevenZipPage = "https://www.7-zip.org/download.html";

// What the window keeps of the prompt between passes.
struct ArchivePasswordPrompt {
    std::string name;
    std::string password;
    bool wrong = false;
    bool remember = false;
    bool focus_requested = false;
};

struct ArchivePasswordOutcome {
    enum class Kind : std::uint8_t { Open, Submit, Cancelled };
    Kind kind = Kind::Open;
    app::ArchivePasswordAnswer answer;  // Submit
};

enum class DamagedChoice : std::uint8_t { Redownload, Close, Open };
enum class NoticeChoice : std::uint8_t { Close, Open };

ArchivePasswordOutcome archive_password_dialog(Ui& ui, float width, ArchivePasswordPrompt& prompt, float left,
                                               float top);
DamagedChoice damaged_archive_dialog(Ui& ui, float width, bool multi_volume, std::string_view name,
                                     float left, float top);
// "Get 7-Zip" opens the page through the door and keeps the notice.
NoticeChoice needs_7zip_dialog(Ui& ui, WindowModel& door, float width, std::string_view name, float left,
                               float top);

// The three windows' steps of the main window's frame, in the order 7-Zip, damaged archive, password; before
// the password, a test's text is handed to the notice window.
void archive_windows_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
