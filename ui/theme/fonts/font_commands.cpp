#include "ui/theme/fonts/font_commands.hpp"

#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::ui::fonts {

void choose_interface_font(Context& ctx, std::optional<PendingFont> file, bool report) {
    if (!file) {
        set_pending_font_path(std::nullopt);
        (void)collect_font_check();
        set_chosen_font(std::nullopt);
        reload_fonts(ctx);
        return;
    }
    // A restored choice (report off) that names the file in use needs no second look.
    // Nothing else wakes an idle window for the result: a refusal would wait for the next input.
    (void)start_font_check(*file, report, report, chosen_font(),
                           [handle = ctx.handle()] { handle.request_repaint(); });
}

std::optional<FontRefusal> take_font_check(Context& ctx) {
    if (!pending_font_path()) return std::nullopt;
    auto result = collect_font_check();
    if (!result) return std::nullopt;
    if (result->data) {
        set_chosen_font(result->path, *result->data);
        reload_fonts(ctx);
        return std::nullopt;
    }
    if (result->report) return FontRefusal{};
    return std::nullopt;
}

}  // namespace kzo::ui::fonts
