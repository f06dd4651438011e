#include "app/window/main/looks/font_follow.hpp"

#include <string>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/fonts/font_commands.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::window {

namespace {

struct FontFollow {
    bool started = false;
    std::optional<std::filesystem::path> applied;  // the setting last handed to the fonts
    std::string language;                          // the interface language the fonts were loaded for
};

}  // namespace

void follow_interface_font(WindowModel& door, Context& ctx) {
    const std::shared_ptr<const model::Settings> settings = door.settings();
    // Smooth or classic text and the text size: the stored values from the first frame on.
    if (fonts::smooth_text() != settings->smooth_text) {
        fonts::set_smooth_text(settings->smooth_text);
        fonts::reload_fonts(ctx);
    }
    if (text_size_percent() != settings->interface_text_size) {
        set_text_size_percent(settings->interface_text_size);
        ctx.request_repaint();
    }
    FontFollow& f = ctx.memory().get_or<FontFollow>(Id::from("main-interface-font"));
    // A language chosen from the menu draws in its own script's fonts. The first frame counts too: the
    // window's fonts were loaded before the program's core applied the stored language, so they may be the
    // system language's; a language of the same script groups builds nothing again.
    if (const std::string_view language = i18n::active_language_code(); language != f.language) {
        fonts::load_fonts(ctx, false);
        f.language = std::string(language);
    }
    const std::optional<std::filesystem::path>& wanted = settings->interface_font;
    if (!f.started || wanted != f.applied) {
        const bool restored = !f.started;
        f.started = true;
        f.applied = wanted;
        // The system font at start is already what draws.
        if (!(restored && !wanted)) {
            fonts::choose_interface_font(
                ctx, wanted ? std::optional(fonts::PendingFont{*wanted}) : std::nullopt, !restored);
        }
    }
    const auto refused = fonts::take_font_check(ctx);
    if (!refused) return;
    f.applied = fonts::chosen_font();
    door.change_settings([&](model::Settings& s) { s.interface_font = f.applied; });
    door.notify(app::Notice{std::string(refused->title), app::notice_message(refused->text)});
    ctx.request_repaint();
}

}  // namespace kzo::window
