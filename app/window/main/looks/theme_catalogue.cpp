#include "app/window/main/looks/theme_catalogue.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {

namespace {

// Window thread only.
struct Catalogue {
    std::shared_ptr<theme::ThemeFilesSlot> slot;
    std::uint64_t seen = 0;
    std::vector<theme::ThemeListEntry> added;
    std::optional<theme::ThemeInUse> reload_seen, reload_waiting;
};

Catalogue& catalogue() {
    // Process-wide: the theme files' watch is one for every window.
    static Catalogue c;
    return c;
}

// The window's context holds the watch while it lives: as the window program ends, so does its thread.
class ThemeFilesHold : public Plugin {
  public:
    std::string_view debug_name() const override { return "theme files"; }
    std::shared_ptr<theme::ThemeFilesWatcher> watch;
};

}  // namespace

std::vector<theme::ThemeListEntry> themes_beyond_builtins(const std::vector<theme::ThemeListEntry>& listed) {
    std::vector<theme::ThemeListEntry> out;
    const auto keys = theme::builtin_theme_keys();
    for (const theme::ThemeListEntry& e : listed) {
        if (e.id == "classic" || e.id == "native" || std::ranges::find(keys, e.id) != keys.end()) continue;
        out.push_back(e);
    }
    return out;
}

void follow_theme_files(Context& ctx) {
    Catalogue& c = catalogue();
    // Each publish is a change (a reload or a new list): an idle window with the menu open shows it too.
    ThemeFilesHold& hold = ctx.plugin<ThemeFilesHold>();
    if (!hold.watch)
        hold.watch =
            theme::hold_theme_files(themes_folder(), [handle = ctx.handle()] { handle.request_repaint(); });
    c.slot = hold.watch->slot();
    auto [generation, snapshot] = c.slot->read();
    if (generation == c.seen || !snapshot) return;
    c.seen = generation;
    c.added = themes_beyond_builtins(snapshot->themes);
    // A snapshot keeps its last reading while only the list changes: each reading is handed out once.
    if (snapshot->in_use && !(c.reload_seen && theme::same_theme_in_use(*c.reload_seen, *snapshot->in_use))) {
        c.reload_seen = snapshot->in_use;
        c.reload_waiting = std::move(snapshot->in_use);
        ctx.request_repaint();
    }
}

std::optional<theme::ThemeInUse> take_reloaded_theme() {
    return std::exchange(catalogue().reload_waiting, std::nullopt);
}

const std::vector<theme::ThemeListEntry>& added_themes() {
    return catalogue().added;
}

}  // namespace kzo::window
