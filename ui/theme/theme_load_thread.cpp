#include "ui/theme/theme_load_thread.hpp"

#include <mutex>

#include "platform/runtime/owned_threads.hpp"

namespace kzo::ui::theme {
namespace {

// Both slots stay to the end of the process, so a load never outlives what it writes to.
struct Slots {
    platform::OwnedThreads loads;
    std::mutex pending_mutex;
    std::optional<std::string> pending;
    std::mutex result_mutex;
    std::optional<ThemeLoadOutcome> result;
};

Slots& slots() {
    // Process-wide: the theme files' reads are one for every window; kept to the process's end.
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

std::expected<void, platform::ThreadStartFailure> choose_theme_file(
    std::string path, std::optional<std::filesystem::path> themes_folder, std::function<void()> repaint) {
    set_pending_theme_path(path);
    auto started =
        slots().loads.start("theme", [path, folder = std::move(themes_folder), repaint = std::move(repaint)] {
            theme_file_thread(path, folder, repaint);
        });
    // Nothing will load it, and an earlier choice still loading must not land either: the look in use stays.
    if (!started) set_pending_theme_path(std::nullopt);
    return started;
}

void join_theme_loads() {
    slots().loads.join_all();
}

std::size_t theme_loads_kept() {
    return slots().loads.kept();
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
