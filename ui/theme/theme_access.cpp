#include "ui/theme/theme_access.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <utility>

namespace kzo::ui::theme {
namespace {

struct Slot {
    std::shared_mutex lock;
    ThemePtr theme = theme_registry()[0];
    // Every theme ever published, so no reference handed out dangles; one record per theme, until exit.
    std::unordered_set<ThemePtr> kept;
};

Slot& slot() {
    // Process-wide: the theme in use is one for every window. Never destroyed: threads may still read it
    // while the process ends.
    static Slot* s = new Slot;
    return *s;
}

// Process-wide: the theme in use and whether it is dark are one for every window.
std::atomic<std::uint64_t> generation{0};
std::atomic<std::uint64_t> slot_reads{0};
std::atomic<bool> dark_mode{false};

struct Cache {
    std::uint64_t generation = 0;
    ThemePtr theme = theme_registry()[0];
};

Cache& cache() {
    // Per thread: each thread's copy of the theme in use, refreshed on a change.
    thread_local Cache c;
    return c;
}

ThemePtr read_slot() {
    slot_reads.fetch_add(1, std::memory_order_relaxed);
    Slot& s = slot();
    std::shared_lock lock(s.lock);
    return s.theme;
}

}  // namespace

std::uint64_t theme_generation() {
    return generation.load(std::memory_order_acquire);
}

const ResolvedTheme& current_theme(std::uint64_t g) {
    Cache& c = cache();
    if (c.generation != g) {
        c.theme = read_slot();
        c.generation = g;
    }
    return *c.theme;
}

const ResolvedTheme& current_theme() {
    return current_theme(theme_generation());
}

ThemePtr current_theme_ptr() {
    current_theme();
    return cache().theme;
}

void set_current_theme(ResolvedTheme theme) {
    for (const ThemePtr& builtin : theme_registry()) {
        if (*builtin == theme) {
            set_current_theme(builtin);
            return;
        }
    }
    set_current_theme(std::make_shared<const ResolvedTheme>(std::move(theme)));
}

void set_current_theme(ThemePtr theme) {
    if (!theme) return;
    Slot& s = slot();
    {
        std::unique_lock lock(s.lock);
        s.kept.insert(theme);
        s.theme = std::move(theme);
    }
    // Stored before the increment, so a reader that sees the new generation finds the new theme.
    generation.fetch_add(1, std::memory_order_acq_rel);
}

bool dark_mode_active() {
    return dark_mode.load(std::memory_order_relaxed);
}
void set_dark_mode_active(bool dark) {
    dark_mode.store(dark, std::memory_order_relaxed);
}

const Palette& active_palette(const ResolvedTheme& theme) {
    return dark_mode_active() ? theme.dark : theme.light;
}
const Palette& active_palette() {
    return active_palette(current_theme());
}
Colour theme_colour(Role role) {
    return active_palette()[role];
}
bool theme_flag(Flag flag) {
    return active_palette().flag(flag);
}
float theme_size(Size size) {
    return current_theme().sizes[size];
}
std::uint8_t theme_control(Control control) {
    return current_theme().controls[control];
}

std::uint64_t theme_slot_reads() {
    return slot_reads.load(std::memory_order_relaxed);
}

}  // namespace kzo::ui::theme
