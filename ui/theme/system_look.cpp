/*
 * Follows the desktop's dark mode, accent and contrast settings and hands each changed reading to
 * the windows. A watcher thread takes a reading, publishes it to a SystemLookSlot if it differs
 * from the last, then sleeps until it is woken, a watched folder changes or the period ends. A
 * reading comes from the look file if one is set, else from the desktop portal, else from the GTK
 * settings. The slot's mutex keeps look and generation together, and follow_system_look compares
 * generations to apply a look once per caller. All holders share one watcher, whose thread is
 * joined when the last lets go.
 */
#include "ui/theme/system_look.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/desktop/portal.hpp"
#include "platform/runtime/log.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::theme {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppearance = "org.freedesktop.appearance";

// The result is a view into the given text, so it must not outlive it. Text of blanks alone gives
// an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool truthy(std::string_view value) {
    const std::string v = lower(trim(value));
    return v == "1" || v == "true" || v == "yes";
}

// A missing or unreadable file gives an empty string, which the readers treat like a file with no
// entries: every setting keeps its default.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Calls `each(name, value)` for every "name = value" line (sections and comments skipped).
template <class F>
void for_each_entry(std::string_view text, F&& each) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0, substr
        // would return the whole text again and the loop would never end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A '#' marks a comment only at the start of a line, so "accent = #0078d4" keeps its
        // value.
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the first '=' splits the line; later ones belong to the value.
        each(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
}

// A GTK theme name's say: "-dark" at its end asks for dark, HighContrast for contrast (its Inverse is dark).
void apply_theme_name(SystemLook& look, std::string_view name) {
    const std::string n = lower(name);
    // The name can only switch dark or contrast on, never off, so it adds to what other entries
    // have set. "Adwaita-dark" sets dark; "HighContrastInverse" sets both.
    if (n.ends_with("-dark") || n.ends_with("inverse")) look.apps_dark = true;
    if (n.find("highcontrast") != std::string::npos) look.high_contrast = true;
}

Rgba8 rgb_of(const std::array<double, 3>& c) {
    // Adding 0.5 makes the truncating cast round to the nearest byte: 0.5 becomes 128 rather than
    // 127.
    auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
    return Rgba8::opaque(byte(c[0]), byte(c[1]), byte(c[2]));
}

bool same_colours(std::initializer_list<std::pair<Rgba8, Rgba8>> pairs) {
    for (const auto& [a, b] : pairs)
        if (!(a == b)) return false;
    return true;
}

}  // namespace

// The arguments are not interchangeable: s is the stored look and r the new reading. A stored look
// with contrast_forced set never counts as the same, so the next reading replaces it even if all
// else is equal.
bool same_look(const SystemLook& s, const SystemLook& r) {
    if (s.apps_dark != r.apps_dark || s.contrast_forced || s.accent_known != r.accent_known ||
        s.high_contrast != r.high_contrast)
        return false;
    if (s.accent_known && !same_colours({{s.accent, r.accent},
                                         {s.accent_light1, r.accent_light1},
                                         {s.accent_light2, r.accent_light2},
                                         {s.accent_light3, r.accent_light3},
                                         {s.accent_dark1, r.accent_dark1},
                                         {s.accent_dark2, r.accent_dark2},
                                         {s.accent_dark3, r.accent_dark3}}))
        return false;
    // The contrast colours count only while high contrast is on; otherwise differences in them are
    // ignored and cause no new generation.
    return !s.high_contrast || same_colours({{s.hc_window, r.hc_window},
                                             {s.hc_window_text, r.hc_window_text},
                                             {s.hc_highlight, r.hc_highlight},
                                             {s.hc_highlight_text, r.hc_highlight_text},
                                             {s.hc_hot_light, r.hc_hot_light},
                                             {s.hc_gray_text, r.hc_gray_text}});
}

// Marks the accent as known and fills all six shades, so no shade is left over from an earlier
// accent. Any transparency in the given colour is dropped, and each shade is shifted from the
// accent itself, not from the shade before it.
void set_accent(SystemLook& look, Rgba8 accent) {
    accent.a = 255;
    look.accent_known = true;
    look.accent = accent;
    look.accent_light1 = shift_lightness(accent, 0.08f);
    look.accent_light2 = shift_lightness(accent, 0.16f);
    look.accent_light3 = shift_lightness(accent, 0.24f);
    look.accent_dark1 = shift_lightness(accent, -0.08f);
    look.accent_dark2 = shift_lightness(accent, -0.16f);
    look.accent_dark3 = shift_lightness(accent, -0.24f);
}

// Call this after apps_dark is final, since it picks the light or dark variant to copy from. The
// flag is set before the lookup, so high contrast stays on even if the theme is not found; the
// colours then keep their earlier values.
void set_high_contrast(SystemLook& look) {
    look.high_contrast = true;
    const ThemePtr theme = find_builtin_theme("high-contrast");
    if (!theme) return;
    const Palette& p = look.apps_dark ? theme->dark : theme->light;
    auto opaque = [](Rgba8 c) { return Rgba8::opaque(c.r, c.g, c.b); };
    look.hc_window = opaque(p[Role::Window]);
    look.hc_window_text = opaque(p[Role::Text]);
    look.hc_highlight = opaque(p[Role::Selection]);
    look.hc_highlight_text = opaque(p[Role::SelectionText]);
    look.hc_hot_light = opaque(p[Role::Link]);
    look.hc_gray_text = opaque(p[Role::TextDisabled]);
}

SystemLookSlot::Snapshot SystemLookSlot::read() const {
    std::lock_guard lock(mutex_);
    return {generation_, look_};
}

// Returns at once if a newer generation is already there, so a publish just before the call is not
// missed. After a timeout it returns the current snapshot, and the caller must compare generations
// to tell the two apart.
SystemLookSlot::Snapshot SystemLookSlot::wait_after(std::uint64_t generation,
                                                    std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, limit, [&] { return generation_ > generation; });
    return {generation_, look_};
}

bool SystemLookSlot::publish_if_changed(const SystemLook& reading) {
    {
        std::lock_guard lock(mutex_);
        // The slot starts without a look, so the first reading is always published. Comparing and
        // storing under one lock keeps two publishers from both acting on the same old look.
        if (look_ && same_look(*look_, reading)) return false;
        look_ = reading;
        ++generation_;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    wake_.notify_all();
    return true;
}

SystemLookSources system_look_sources_from_environment() {
    SystemLookSources s;
    if (const char* key = std::getenv("KZO_PERSONALIZE_KEY"); key != nullptr && !trim(key).empty())
        s.look_file = fs::path(key);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory specification asks, and HOME
    // with ".config" is used instead. With neither, the path is empty and no settings file is set.
    const fs::path config_home = config != nullptr && *config == '/' ? fs::path(config)
                                 : home != nullptr                   ? fs::path(home) / ".config"
                                                                     : fs::path();
    if (!config_home.empty()) s.gtk_settings = config_home / "gtk-3.0" / "settings.ini";
    if (const char* theme = std::getenv("GTK_THEME"); theme != nullptr && *theme != '\0') s.gtk_theme = theme;
    return s;
}

SystemLook read_look_file(const fs::path& file) {
    SystemLook look;
    // Accent and contrast are collected first and applied after the loop, because
    // set_high_contrast depends on apps_dark and "dark" may come later in the file. For a repeated
    // name the last line counts, so an unreadable last accent leaves none.
    std::optional<Rgba8> accent;
    bool contrast = false;
    for_each_entry(read_file(file), [&](std::string_view name, std::string_view value) {
        if (name == "dark") look.apps_dark = truthy(value);
        if (name == "high-contrast") contrast = truthy(value);
        if (name == "accent") accent = parse_hex_colour(value);
    });
    if (accent) set_accent(look, *accent);
    if (contrast) set_high_contrast(look);
    return look;
}

SystemLook read_gtk_look(std::string_view settings_ini, const std::optional<std::string>& gtk_theme) {
    SystemLook look;
    // GTK_THEME replaces the settings file altogether; the file's entries are not consulted when
    // it is set.
    if (gtk_theme) {
        const std::string_view theme = *gtk_theme;
        // The text after the colon is the variant: "Adwaita:dark" splits into the name "Adwaita"
        // and "dark". Without a colon the whole text is the name.
        const auto colon = theme.find(':');
        apply_theme_name(look, theme.substr(0, colon));
        if (colon != std::string_view::npos && lower(theme.substr(colon + 1)) == "dark")
            look.apps_dark = true;
    } else {
        for_each_entry(settings_ini, [&](std::string_view name, std::string_view value) {
            if (name == "gtk-application-prefer-dark-theme" && truthy(value)) look.apps_dark = true;
            if (name == "gtk-theme-name") apply_theme_name(look, value);
        });
    }
    // apply_theme_name only raised the flag; the colours are filled in here, once dark or light is
    // settled.
    if (look.high_contrast) set_high_contrast(look);
    return look;
}

// The watcher thread's whole state, kept at one address because the thread and the portal callback
// hold pointers to it.
struct SystemLookWatcher::Thread {
    SystemLookSources sources;
    std::shared_ptr<SystemLookSlot> slot;
    std::function<void()> on_publish;
    std::atomic<std::uint64_t>& readings;
    std::atomic<bool> stopping{false};
    // Both descriptors must be non-blocking: wait_for_change reads them until nothing is left, and
    // a blocking read would hang there.
    int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int notify_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    int watch = -1;
    std::unique_ptr<platform::PortalSettings> portal;
    std::thread thread;

    Thread(SystemLookSources s, std::shared_ptr<SystemLookSlot> sl, std::function<void()> p,
           std::atomic<std::uint64_t>& r)
        : sources(std::move(s)), slot(std::move(sl)), on_publish(std::move(p)), readings(r) {}

    ~Thread() {
        portal.reset();  // its bus thread writes to wake_fd
        if (wake_fd >= 0) ::close(wake_fd);
        if (notify_fd >= 0) ::close(notify_fd);
    }

    // May be called from another thread. The eventfd keeps its count until read, so a wake sent
    // while the thread is still busy ends its next poll at once.
    void wake() const {
        const std::uint64_t one = 1;
        if (wake_fd >= 0) [[maybe_unused]]
            const auto n = ::write(wake_fd, &one, sizeof one);
    }

    fs::path watched_file() const { return sources.look_file ? *sources.look_file : sources.gtk_settings; }

    // Tried in each round until it succeeds, so a settings folder that does not exist at first is
    // picked up later. A change to another file in the folder also wakes the thread, which costs
    // one reading that publishes nothing.
    void ensure_watch() {
        const fs::path file = watched_file();
        if (watch >= 0 || notify_fd < 0 || file.empty()) return;
        // The folder, not the file: editors and safe saves replace the file.
        watch = ::inotify_add_watch(notify_fd, file.parent_path().c_str(),
                                    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    }

    // Also retried in each round while there is no connection. A look file rules the portal out
    // entirely, and the callback ignores which setting changed, because the whole look is read
    // again.
    void ensure_portal() {
        if (portal || !sources.use_portal || sources.look_file) return;
        portal = platform::PortalSettings::connect(
            sources.bus_address, [this](const std::string&, const std::string&) { wake(); });
    }

    // Without a colour scheme the portal's answer counts as none and reading falls back to GTK; a
    // missing accent or contrast only leaves that part at its default.
    std::optional<SystemLook> portal_look() {
        ensure_portal();
        if (!portal) return std::nullopt;
        const auto scheme = portal->read_uint(kAppearance, "color-scheme");
        if (!scheme) return std::nullopt;
        SystemLook look;
        // Only 1 asks for dark; 0, no preference, and 2, light, both give light.
        look.apps_dark = *scheme == 1;
        if (auto accent = portal->read_colour(kAppearance, "accent-color")) set_accent(look, rgb_of(*accent));
        bool contrast = false;
        // The GNOME key is asked only when the portal has no contrast value, so a portal answer of
        // 0 is final.
        if (auto c = portal->read_uint(kAppearance, "contrast"))
            contrast = *c == 1;
        else if (auto hc = portal->read_bool("org.gnome.desktop.a11y.interface", "high-contrast"))
            contrast = *hc;
        if (contrast) set_high_contrast(look);
        return look;
    }

    SystemLook reading() {
        if (sources.look_file) return read_look_file(*sources.look_file);
        if (auto look = portal_look()) return *look;
        return read_gtk_look(read_file(sources.gtk_settings), sources.gtk_theme);
    }

    void wait_for_change() {
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {notify_fd, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(sources.period.count()));
        char buffer[4096];
        // Reading an eventfd returns its count and resets it to 0, so many wakes become a single
        // new reading. The second read finds nothing and ends the loop.
        while (wake_fd >= 0 && ::read(wake_fd, buffer, sizeof(std::uint64_t)) > 0) {
        }
        // The events are thrown away unread, as their only use is to end the poll; left in the
        // queue, they would end every later poll at once.
        while (notify_fd >= 0 && ::read(notify_fd, buffer, sizeof buffer) > 0) {
        }
    }

    void run() {
        while (!stopping) {
            // The watch is set before the reading, so a change made during or after the read is
            // still queued and ends the next wait.
            ensure_watch();
            const SystemLook look = reading();
            ++readings;
            // The callback runs on this thread, after the slot's lock is released, so it may read
            // the slot.
            if (slot->publish_if_changed(look) && on_publish) on_publish();
            if (stopping) break;
            wait_for_change();
        }
    }
};

SystemLookWatcher::SystemLookWatcher(SystemLookSources sources, std::shared_ptr<SystemLookSlot> slot,
                                     std::function<void()> on_publish)
    : slot_(std::move(slot)),
      thread_(std::make_unique<Thread>(std::move(sources), slot_, std::move(on_publish), readings_)) {
    // If the system gives no thread, the watcher still exists but publishes nothing, and the
    // program goes on without following the system.
    try {
        thread_->thread = std::thread([t = thread_.get()] {
            ::pthread_setname_np(::pthread_self(), "system look");
            t->run();
        });
    } catch (const std::system_error& e) {
        log::warn("system look",
                  std::string("system look: no thread to read it (") + e.what() + "), not followed");
    }
}

SystemLookWatcher::~SystemLookWatcher() {
    // The flag must be set before the wake; the other way round the thread could wake, see no stop
    // and sleep again for a full period. If no thread was started, there is nothing to join.
    thread_->stopping = true;
    thread_->wake();
    if (thread_->thread.joinable()) thread_->thread.join();
}

// Each caller keeps its own seen, so one window taking a look does not hide it from another.
// Generations published in between are skipped: with seen at 3 and the slot at 5, only look 5 is
// applied.
std::optional<SystemLook> follow_system_look(const SystemLookSlot& slot, std::uint64_t& seen) {
    const SystemLookSlot::Snapshot now = slot.read();
    if (now.generation == seen || !now.look) return std::nullopt;
    seen = now.generation;
    set_dark_mode_active(now.look->apps_dark);
    set_current_theme(current_theme_ptr());
    return now.look;
}

namespace {

struct Repaint {
    std::mutex mutex;
    std::function<void()> call;
};
Repaint& repaint_target() {
    static auto* target = new Repaint();  // never destroyed: the thread may outlive static destructors
    return *target;
}

}  // namespace

// The watcher calls the function under this same mutex, so once this returns the old function is
// no longer running. For the same reason the function must not call back into here, or it would
// deadlock. An empty function turns repainting off.
void set_system_look_repaint(std::function<void()> repaint) {
    Repaint& target = repaint_target();
    std::lock_guard lock(target.mutex);
    target.call = std::move(repaint);
}

std::shared_ptr<SystemLookSlot> system_look_slot() {
    // Process-wide: the system's look is one for every window.
    static const auto slot = std::make_shared<SystemLookSlot>();
    return slot;
}

std::shared_ptr<SystemLookWatcher> hold_system_look() {
    // Process-wide: the system's look is followed by one thread for every window; its holders own it.
    static std::mutex mutex;
    // A weak pointer, so this variable does not keep the thread alive: the last holder's release
    // stops it, and a later call starts a new one on the same slot.
    static std::weak_ptr<SystemLookWatcher> running;
    // Held through the check and the creation, so two first callers cannot start two watchers.
    std::lock_guard holding(mutex);
    if (auto held = running.lock()) return held;
    auto made =
        std::make_shared<SystemLookWatcher>(system_look_sources_from_environment(), system_look_slot(), [] {
            Repaint& target = repaint_target();
            std::lock_guard lock(target.mutex);
            if (target.call) target.call();
        });
    running = made;
    return made;
}

}  // namespace kzo::ui::theme
