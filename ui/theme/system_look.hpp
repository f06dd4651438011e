#pragma once
// The desktop's look, followed by a thread of its own ("system look"): whether apps are asked to be dark,
// the accent colour with three lighter and three darker shades, and the high-contrast mode with its six
// colours. The window thread never asks the desktop; it reads the last published SystemLook from the slot,
// notices changes by the slot's generation and is woken by a repaint request.
//
// Where the look comes from, in order:
//   1. KZO_PERSONALIZE_KEY (not blank): a look file read instead of the desktop, lines "name=value":
//      "dark" (1 or 0), "accent" ("#rrggbb"), "high-contrast" (1 or 0); other lines are ignored.
//   2. The desktop portal's settings: org.freedesktop.appearance "color-scheme" (1 dark, 2 light),
//      "accent-color" and "contrast" when offered; else the high-contrast flag of the portal's
//      org.gnome.desktop.a11y.interface namespace when offered.
//   3. No portal: GTK's settings.ini ("gtk-application-prefer-dark-theme", a "gtk-theme-name" that ends in
//      "-dark" or names HighContrast) and GTK_THEME, which wins ("Adwaita:dark").
//   4. Else light, no accent, no high contrast.
// A reading follows at once on the portal's SettingChanged or a change of the watched file, and at the
// latest 2 s after the last one. Nothing is published, and no repaint asked for, when a reading equals the
// stored one. The six contrast colours are those of the built-in "high-contrast" theme.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/colour.hpp"

namespace kzo::ui::theme {

struct SystemLook {
    bool accent_known = false;
    Rgba8 accent = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_light1 = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_light2 = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_light3 = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_dark1 = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_dark2 = Rgba8::opaque(0, 0, 0);
    Rgba8 accent_dark3 = Rgba8::opaque(0, 0, 0);
    bool high_contrast = false;
    // Meaningful only with high_contrast.
    Rgba8 hc_window{};
    Rgba8 hc_window_text{};
    Rgba8 hc_highlight{};
    Rgba8 hc_highlight_text{};
    Rgba8 hc_hot_light{};
    Rgba8 hc_gray_text{};
    bool contrast_forced = false;  // set only by a reader's test override; the watcher writes false
    bool apps_dark = false;
};

// Equal as the watcher compares readings: the accent shades only when both know the accent, the contrast
// colours only when both are in high contrast; a forced contrast never counts as equal.
bool same_look(const SystemLook& stored, const SystemLook& reading);

// The accent and its six shades from one colour; the contrast colours from the built-in theme.
void set_accent(SystemLook& look, Rgba8 accent);
void set_high_contrast(SystemLook& look);

class SystemLookSlot {
  public:
    struct Snapshot {
        std::uint64_t generation = 0;
        std::optional<SystemLook> look;
    };
    Snapshot read() const;
    // Waits (up to `limit`) until something was published after `generation`.
    Snapshot wait_after(std::uint64_t generation, std::chrono::milliseconds limit) const;
    // Stores the reading unless it equals the stored one; true when it published.
    bool publish_if_changed(const SystemLook& reading);

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    std::uint64_t generation_ = 0;
    std::optional<SystemLook> look_;
};

// Where one watcher reads from; the process's one fills these from the environment.
struct SystemLookSources {
    std::optional<std::filesystem::path> look_file;  // KZO_PERSONALIZE_KEY
    bool use_portal = true;
    std::string bus_address;               // empty: the session bus
    std::filesystem::path gtk_settings;    // $XDG_CONFIG_HOME/gtk-3.0/settings.ini
    std::optional<std::string> gtk_theme;  // GTK_THEME
    std::chrono::milliseconds period{2000};
};
SystemLookSources system_look_sources_from_environment();

// The look file's reading (a missing or unreadable file reads as light).
SystemLook read_look_file(const std::filesystem::path& file);
// GTK's reading from settings.ini text and GTK_THEME.
SystemLook read_gtk_look(std::string_view settings_ini, const std::optional<std::string>& gtk_theme);

// A watcher thread over its own slot; `on_publish` runs after each publish, outside the slot's lock.
class SystemLookWatcher {
  public:
    SystemLookWatcher(SystemLookSources sources, std::shared_ptr<SystemLookSlot> slot,
                      std::function<void()> on_publish);
    ~SystemLookWatcher();  // stops and joins the thread
    SystemLookWatcher(const SystemLookWatcher&) = delete;
    SystemLookWatcher& operator=(const SystemLookWatcher&) = delete;

    const std::shared_ptr<SystemLookSlot>& slot() const { return slot_; }
    // Readings taken so far (each wake takes one).
    std::uint64_t readings() const { return readings_.load(); }

  private:
    struct Thread;
    std::shared_ptr<SystemLookSlot> slot_;
    std::atomic<std::uint64_t> readings_{0};
    std::unique_ptr<Thread> thread_;
};

// The window thread's side, called every frame: when the slot holds a look newer than `seen` (which it
// updates), the dark variant follows the look's apps_dark and the current theme is published once again,
// so every reader of the theme generation sees one change per real change of the look; the new look is
// returned. Nothing when the slot has nothing newer.
std::optional<SystemLook> follow_system_look(const SystemLookSlot& slot, std::uint64_t& seen);

// The process's one watcher over the process's one slot (one for every window), shared by its holders: a
// hold while none runs starts it, its sources read from the environment then, and the last hold's release
// stops and joins its "system look" thread. The main window's look keeps one for the window program's run
// (app/window/main/looks/look_follow.hpp); the slot keeps its last look between watchers.
std::shared_ptr<SystemLookWatcher> hold_system_look();
// That slot, whether a watcher runs or not.
std::shared_ptr<SystemLookSlot> system_look_slot();
// What the process-wide watcher calls after a publish (the main window's repaint); replaces the last one.
void set_system_look_repaint(std::function<void()> repaint);

}  // namespace kzo::ui::theme
