#include "app/window/main/theme_catalogue.hpp"

#include <algorithm>
#include <memory>

#include "app/window/main/themes_folder.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::ui {

namespace {

// Window thread only.
struct Catalogue {
    std::shared_ptr<theme::ThemeFilesSlot> slot;
    std::uint64_t seen = 0;
    std::vector<theme::ThemeListEntry> added;
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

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

void follow_theme_files(Context& /*ctx*/) {
    Catalogue& c = catalogue();
    // No repaint of its own: the list waits for the next frame, which any input or tick brings, and an
    // open menu is drawn again as the pointer moves over it.
    if (!c.slot) c.slot = theme::watch_theme_files(theme::themes_folder(), {});
    if (!c.slot) return;
    auto [generation, snapshot] = c.slot->read();
    if (generation == c.seen || !snapshot) return;
    c.seen = generation;
    c.added = themes_beyond_builtins(snapshot->themes);
}

const std::vector<theme::ThemeListEntry>& added_themes() {
    return catalogue().added;
}

}  // namespace kzo::ui
