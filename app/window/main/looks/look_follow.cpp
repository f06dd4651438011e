#include "app/window/main/looks/look_follow.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/theme_catalogue.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "platform/runtime/log.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/native_theme.hpp"
#include "ui/theme/system_look.hpp"
#include "ui/theme/theme_access.hpp"
#include "ui/theme/theme_files.hpp"
#include "ui/theme/theme_load_thread.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {

namespace {

// A theme that cannot be read keeps the look in use and is told to the user; the setting keeps the name, so
// the next start tries it again.
void install_loaded_theme(theme::ThemeLoadOutcome& loaded, LookFollow& look) {
    if (!loaded.result) {
        log::warn("kzo_app::theme",
                  "theme " + loaded.path + ": " + loaded.result.error() + "; the look in use kept");
        look.unread_theme = loaded.path + ": " + loaded.result.error();
        return;
    }
    for (const std::string& issue : loaded.result->warnings)
        log::warn("kzo_app::theme", "theme " + loaded.path + ": " + issue);
    theme::set_current_theme(std::move(loaded.result->theme));
    // The "theme files" thread reads it again when a file it came from, or pywal's colours, are rewritten.
    theme::record_theme_choice({loaded.path, loaded.pywal, std::move(loaded.result->files)});
}

// A reading of the chosen theme after pywal or the user rewrote a file it came from; one for a theme since
// replaced is dropped.
bool install_reloaded_theme(theme::ThemeInUse& reload) {
    if (reload.chosen != theme::recorded_theme_choice().name) return false;
    const bool pywal = reload.recorded == theme::recorded_theme_choice().applied_pywal;
    const std::string whose = pywal ? "pywal's" : "its";
    if (!reload.result) {
        log::warn("kzo_app::theme", "theme " + reload.chosen + ": " + reload.result.error() +
                                        "; the theme kept until " + whose + " file is written again");
        return false;
    }
    log::info("kzo_app::theme", "theme " + reload.chosen +
                                    (pywal ? ": pywal's colours changed" : ": its file changed") +
                                    ", read again");
    theme::set_current_theme(std::move(reload.result->theme));
    theme::record_theme_choice({reload.chosen, reload.reported, std::move(reload.result->files)});
    return true;
}

}  // namespace

bool effective_dark(const model::Settings& settings, bool desktop_dark) {
    return settings.always_dark || (settings.dark_mode_support && desktop_dark);
}

void follow_look(LookFollow& look, const model::Settings& settings, Context& ctx) {
    if (auto loaded = theme::collect_theme_load()) {
        install_loaded_theme(*loaded, look);
        look.dark.reset();
        ctx.request_repaint();
    }
    if (auto reload = take_reloaded_theme(); reload && install_reloaded_theme(*reload)) {
        look.dark.reset();
        ctx.request_repaint();
    }
    if (!look.watch) {
        look.watch = theme::hold_system_look();
        theme::set_system_look_repaint([handle = ctx.handle()] { handle.request_repaint(); });
    }
    // The toolkit's own widgets draw in the theme's text sizes, at the text size the user chose.
    apply_text_styles(ctx);
    const auto now = std::chrono::steady_clock::now();
    const std::optional<theme::SystemLook> fresh = theme::follow_system_look(*look.watch->slot(), look.seen);
    if (fresh) look.desktop_dark = fresh->apps_dark;
    if (fresh && theme::current_theme_ptr()->id == "native") {
        theme::install_native_theme();
        ctx.request_repaint();
    }
    // Decided every pass: a dark look switched in the settings shows in the next pass, not up to 2 s later.
    look.last_check = now;
    const bool dark = effective_dark(settings, look.desktop_dark);
    if (look.dark == dark && theme::dark_mode_active() == dark) return;
    look.dark = dark;
    theme::set_dark_mode_active(dark);
    theme::set_current_theme(theme::current_theme_ptr());
    ctx.request_repaint();
}

void apply_theme_choice(std::string_view name, std::function<void()> repaint) {
    // A look installed now is drawn by the next pass, which must come without waiting for input.
    const theme::ThemeChoice before = theme::recorded_theme_choice();
    theme::record_theme_choice({std::string(name), std::nullopt, {}});
    if (name == "native") {
        theme::set_pending_theme_path(std::nullopt);
        theme::install_native_theme();
        if (repaint) repaint();
    } else if (const auto builtin = theme::find_builtin_theme(name.empty() ? "classic" : name)) {
        theme::set_pending_theme_path(std::nullopt);
        theme::set_current_theme(builtin);
        if (repaint) repaint();
    } else {
        const auto started = theme::choose_theme_file(std::string(name), themes_folder(), std::move(repaint));
        if (started) return;
        theme::record_theme_choice(before);
        log::warn("kzo_app::theme", "theme " + std::string(name) + ": no thread to load it (" +
                                        platform::thread_start_failure_text(started.error()) +
                                        "); the look in use kept");
    }
}

}  // namespace kzo::window
