#pragma once
// A chosen theme file loads on a short-lived "theme" thread, never inline on the window thread. The choice
// names the pending theme; the thread stores its outcome only while its theme is still the pending one, and
// the window takes it in its next frame, so of two quick choices only the last can take effect. The threads
// are kept and joined: each choice joins those that ended, and the window's end joins the rest
// (`join_theme_loads`).
//
// Locks: the pending theme, then the outcome, in that order and nested only on the "theme" thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/thread_start_failure.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::ui::theme {

struct ThemeLoadOutcome {
    std::string path;  // the theme as it was chosen: a file's path or a theme name
    LoadResult result;
    std::optional<PywalSource> pywal;
};

// The theme chosen last and not yet applied.
std::optional<std::string> pending_theme_path();
void set_pending_theme_path(std::optional<std::string> path);

// The thread's body: loads, stores the outcome when `path` is still pending (byte for byte), then asks for
// a repaint in every case.
void theme_file_thread(const std::string& path, const std::optional<std::filesystem::path>& themes_folder,
                       const std::function<void()>& repaint);

// The choice: `path` becomes pending and a "theme" thread loads it. The system's error when no thread could
// be started: nothing is pending then, and the current theme stays.
std::expected<void, platform::ThreadStartFailure> choose_theme_file(
    std::string path, std::optional<std::filesystem::path> themes_folder, std::function<void()> repaint);

// The window's end: waits for the loads still running (a file read, no longer than the disk takes).
void join_theme_loads();
// "theme" threads started and not yet joined.
std::size_t theme_loads_kept();

// The window, once a frame: the stored outcome when its theme is still pending (the pending theme is then
// cleared); an outcome for another theme is dropped.
std::optional<ThemeLoadOutcome> collect_theme_load();

}  // namespace kzo::ui::theme
