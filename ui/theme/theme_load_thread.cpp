#include "ui/theme/theme_load_thread.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "platform/runtime/thread.hpp"

namespace kzo::ui::theme {
namespace {

// Both slots stay to the end of the process: a "theme" thread may still finish while statics go.
struct Slots {
    std::mutex pending_mutex;
    std::optional<std::string> pending;
    std::mutex result_mutex;
    std::optional<ThemeLoadOutcome> result;
};

Slots& slots() {
    static auto* s = new Slots;
    return *s;
}

}  // namespace

std::optional<std::string> pending_theme_path() {
    const std::lock_guard lock(slots().pending_mutex);
    return slots().pending;
}

void set_pending_theme_path(std::optional<std::string> path) {
    const std::lock_guard lock(slots().pending_mutex);
    slots().pending = std::move(path);
}

void theme_file_thread(const std::string& path, const std::optional<std::filesystem::path>& themes_folder,
                       const std::function<void()>& repaint) {
    ThemeLoadOutcome outcome{path, std::unexpected(std::string()), std::nullopt};
    outcome.result = load_theme(path, themes_folder, outcome.pywal);
    {
        Slots& s = slots();
        const std::lock_guard pending(s.pending_mutex);
        if (s.pending == path) {
            const std::lock_guard result(s.result_mutex);
            s.result = std::move(outcome);
        }
    }
    if (repaint) repaint();
}

bool choose_theme_file(std::string path, std::optional<std::filesystem::path> themes_folder,
                       std::function<void()> repaint) {
    set_pending_theme_path(path);
    try {
        std::thread([path = std::move(path), folder = std::move(themes_folder),
                     repaint = std::move(repaint)] {
            platform::set_thread_name("theme");
            theme_file_thread(path, folder, repaint);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::optional<ThemeLoadOutcome> collect_theme_load() {
    Slots& s = slots();
    std::optional<ThemeLoadOutcome> outcome;
    {
        const std::lock_guard result(s.result_mutex);
        outcome = std::exchange(s.result, std::nullopt);
    }
    if (!outcome) return std::nullopt;
    const std::lock_guard pending(s.pending_mutex);
    if (s.pending != outcome->path) return std::nullopt;
    s.pending.reset();
    return outcome;
}

}  // namespace kzo::ui::theme
