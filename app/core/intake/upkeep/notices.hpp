#pragma once
// The notices step of a pass: the newest worker notice becomes the shown one, and the one-time
// explanation of private-window downloads follows once no other notice is shown. With nobody to see them
// (headless), every notice goes to the log instead and none stays shown.

#include <string>
#include <string_view>

namespace kzo::app {

struct CommandState;
struct IntakeState;
struct WorkerNotice;

inline constexpr std::string_view kNoticeLogTarget = "kzo_app::intake";
inline constexpr std::string_view kPrivateNoticeTitle = "Private-window downloads";
// The notice of a magnet link whose torrent could not be read.
inline constexpr std::string_view kMagnetFailureTitle = "Link grabber";

// The explanation's text, translated.
std::string private_window_notice_text();

// A notice's text as it is shown, a finding worded in the interface language active now.
std::string worker_notice_text(const WorkerNotice& notice);
// The same for the log: a finding in English (a poster's own text stays as it came).
std::string worker_notice_log_text(const WorkerNotice& notice);

// The log line of a notice nobody sees: "headless: notice: <title>: <text>", the text as the log has it.
void log_unseen_notice(const WorkerNotice& notice);

// Runs after the remote torrents, right after the background tick.
void show_notices(IntakeState& intake, CommandState& commands, bool headless);

}  // namespace kzo::app
