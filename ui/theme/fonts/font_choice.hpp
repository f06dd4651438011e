#pragma once
// A font file the user gives the interface is checked on a short-lived "ui-font" thread before the text
// renderer sees it. The choice names the pending file; the thread publishes its result (the bytes, or none
// for a file that failed) only while its file is still the pending one, and the window takes it in its next
// frame, so of two quick choices only the last can take effect. Every failure is one warning line. The
// threads are kept and joined: each check joins those that ended, the window's end the rest.
//
// Locks: the pending file, released before the result slot is taken; never both at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/theme/fonts/font_check.hpp"

namespace kzo::ui::fonts {

inline constexpr std::uint64_t kFontFileLimit = 134'217'728;  // 128 MiB

struct PendingFont {
    std::filesystem::path path;
    std::uint8_t option = 0;  // the choosing side's; carried unchanged
};

struct FontCheckResult {
    std::filesystem::path path;
    std::uint8_t option = 0;
    bool report = false;  // a failure is shown to the user (a choice just made, not one restored at start)
    std::optional<FontBytes> data;
};

std::optional<PendingFont> pending_font_path();
void set_pending_font_path(std::optional<PendingFont> pending);

struct CheckedFont {
    FontBytes bytes;
    std::uint32_t face = 0;
};
// Steps 1 to 5 of the check: the file's bytes and regular face, or the warning line that refuses it.
std::expected<CheckedFont, std::string> read_checked_font(const std::filesystem::path& path);

// The "ui-font" thread's body: checks, logs a failure, remembers the face of a good file and publishes the
// result when `path` is still pending (compared component by component).
void check_font_file(const std::filesystem::path& path, std::uint8_t option, bool report);

// Starts a check: `path` becomes pending and the result slot is emptied. Unless forced, a path equal to
// `in_use` ends it there. False when nothing was started (same file, or no thread could be had). `wake` is
// called on the check's thread once its result is published, so that an idle window takes it at once.
bool start_font_check(const PendingFont& pending, bool report, bool forced,
                      const std::optional<std::filesystem::path>& in_use, std::function<void()> wake = {});

// The window, once a frame while a file is pending: the result for the pending file, taken out of the
// slot; a result for another file is dropped. The pending file stays.
std::optional<FontCheckResult> collect_font_check();

// The window's end: waits for the checks still running (a file read of at most 128 MiB).
void join_font_checks();
// "ui-font" threads started and not yet joined.
std::size_t font_checks_kept();

// For tests: replaces the thread start (a failing start returns false); empty restores std::thread.
void set_font_check_starter(std::function<bool(std::function<void()>)> starter);

}  // namespace kzo::ui::fonts
