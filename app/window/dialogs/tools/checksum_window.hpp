#pragma once
// The Verify checksum windows (id "checksum-<download id>"), one per download, any number open at once. The
// user pastes the checksum a download's page publishes: for a finished download Verify hashes the file on a
// worker behind the door and the window tells whether it matches, showing the file's own checksum when it
// does not; for an unfinished one OK keeps the checksum to be checked when it finishes. A closed window
// hands the typed checksum (and whether its check matched) to the door, which stores it on the download.
// The VerifyChecksum command's request opens the window; its states live in the context's memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kChecksumWidth = 430;        // pt
inline constexpr float kChecksumHeight = 118;       // pt
inline constexpr float kChecksumDigestGrowth = 30;  // pt, while the file's own checksum shows

struct ChecksumWindowState {
    std::uint64_t id = 0;
    std::string expected;
    std::optional<std::filesystem::path> file;  // only for a download complete when the window opened
    std::shared_ptr<app::ChecksumCheck> check;  // none until Verify
    bool focus_given = false;
};

ChecksumWindowState checksum_window_state(const app::ChecksumSeed& seed);
// "checksum-<id>".
std::string checksum_window_id(std::uint64_t id);

struct ChecksumOutcome {
    enum class Kind : std::uint8_t { Open, Close, Set };
    Kind kind = Kind::Open;
    model::Hash checksum;  // Set
};

// The file's own digest while the typed checksum reads and a finished check found another one.
std::optional<std::string> checksum_digest_row(const ChecksumWindowState& s);

// One frame of the body at the content rectangle `content`; Verify starts a check through the door.
ChecksumOutcome checksum_dialog(Ui& ui, WindowModel& door, ChecksumWindowState& s, Rect content);

// The windows' step of the main window's frame: opened by the VerifyChecksum command's request (once per
// download), each shown while open, each closed window's checksum handed to the door.
void checksum_windows_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
