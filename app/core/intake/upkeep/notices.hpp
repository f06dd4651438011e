#pragma once
// The notices step of a pass: the newest worker notice becomes the shown one, and the one-time
// explanation of private-window downloads follows once no other notice is shown. With nobody to see them
// (headless), every notice goes to the log instead and none stays shown.

#include <string>
#include <string_view>

#include "app/core/ports/notice_text.hpp"

namespace kzo::app {

struct CommandState;
struct IntakeState;
struct Notice;
using WorkerNotice = Notice;

inline constexpr std::string_view kNoticeLogTarget = "kzo_app::intake";
inline constexpr std::string_view kPrivateNoticeTitle = "Private-window downloads";
// The notice of a magnet link whose torrent could not be read.
inline constexpr std::string_view kMagnetFailureTitle = "Link grabber";

// The explanation's text.
NoticeText private_window_notice_text();

// The log line of a notice nobody sees: "headless: notice: <title>: <text>", in English.
void log_unseen_notice(const WorkerNotice& notice);

// Runs after the remote torrents, right after the background tick.
void show_notices(IntakeState& intake, CommandState& commands, bool headless);

}  // namespace kzo::app
