#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/view/jobs.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTitle = "Archives and Link grabber";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

std::string trimmed(std::string_view t) {
    const auto b = t.find_first_not_of(' ');
    const auto e = t.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(t.substr(b, e - b + 1));
}

// The words before and after `{name}` in a translated sentence, trimmed; the whole text before when the
// placeholder is missing.
std::pair<std::string, std::string> around(std::string_view text, std::string_view name) {
    const std::string mark = "{" + std::string(name) + "}";
    const auto at = text.find(mark);
    if (at == std::string_view::npos) return {trimmed(text), {}};
    return {trimmed(text.substr(0, at)), trimmed(text.substr(at + mark.size()))};
}

// "Test archives when their download completes, up to {gb} GB": the tick, the number box, the unit.
void test_sentence(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    const auto [prefix, suffix] =
        around(i18n::translate("Test archives when their download completes, up to {gb} GB"), "gb");
    const float ws = std::round(text_width(ctx, ui_font(), suffix));
    const float wp = std::round(30 + 16 + text_width(ctx, ui_font(), prefix));
    (void)check_box(ui, o.x + 30, o.y + 158, e.test_archives, prefix, true, o.x + 328 - ws);
    const float left = std::min(wp + 6, 334 - ws);
    const Rect box = Rect::from_size({o.x + left, o.y + 154}, {54, 21});
    const Response gb =
        spin_box(ui, mirror(box), s.open.texts.test_archives_gb, 1, 1024, e.test_archives, "opt-test-gb");
    a11y_text(ctx, gb.id, prefix);
    if (!suffix.empty())
        (void)caption_at(ui, box.max.x + 6, o.y + 168, suffix,
                         colour(e.test_archives ? TR::Text : TR::TextDisabled));
}

void archive_rows(Ui& ui, OptionsState& s, Vec2 o) {
    model::Settings& e = s.open.edited;
    group_box(ui, o, {{16, 92}, {408, 351}}, "Archives");
    (void)check_box(ui, o.x + 30, o.y + 110, e.extract_auto,
                    "Extract archives when their download completes");
    (void)check_box(ui, o.x + 30, o.y + 134, e.extract_delete, "Then move the archives to the Trash");
    test_sentence(ui, s, o);
    (void)caption_at(ui, o.x + 30, o.y + 188, i18n::translate("What an archive holds goes:"),
                     colour(TR::Text));
    constexpr std::array<std::string_view, 3> kInto{
        "Into a folder named after it, when it holds several things", "Always into a folder named after it",
        "Straight into the archive's folder"};
    std::array<std::string, 3> texts;
    std::array<std::string_view, 3> items{};
    for (std::size_t i = 0; i < kInto.size(); ++i) {
        texts[i] = i18n::translate(kInto[i]);
        items[i] = texts[i];
    }
    const menu::ComboResult into =
        menu::combo_box(ui, Rect{{o.x + 30, o.y + 195}, {o.x + 364, o.y + 216}}, items, {},
                        std::min<std::size_t>(e.extract_subfolder, 2), true, "opt-extract-into");
    if (into.changed) e.extract_subfolder = static_cast<std::uint8_t>(into.index);
    (void)wrapped_text(
        ui, o.x + 30, o.y + 236,
        i18n::translate("ZIP, 7Z, RAR, TAR, GZ and XZ; a split archive (.part1.rar, .7z.001) once\n"
                        "every volume is in. A file there already is kept: the new one is numbered."),
        colour(TR::Text), o.x + 400, 13);
}

constexpr std::string_view kSevenZipPick = "options-7zip";

// A finished check of a picked program: taken, it becomes the 7-Zip the page names (a later survey answer
// does not replace it); refused, the line says so and the setting stays.
void take_7zip_check(OptionsState& s) {
    if (!s.seven_zip_check) return;
    const std::optional<app::SevenZipCheck> done = s.seven_zip_check->get();
    if (!done) return;
    s.seven_zip_check.reset();
    s.seven_zip_rejected = !done->accepted;
    if (!done->accepted) return;
    s.open.edited.seven_zip_path = done->path.string();
    app::ToolSurvey kept = s.found.value_or(app::ToolSurvey{});
    kept.seven_zip = done->path;
    s.found = std::move(kept);
    s.seven_zip_by_hand = true;
    s.seven_zip_lookup.reset();  // a look-up still running is not wanted any more
}

// "Use another program...": the desktop's file chooser, one at a time.
void pick_7zip(Ui& ui, OptionsState& s) {
    host::FileDialogRequest request;
    request.chooser.kind = platform::ChooserKind::Open;
    request.chooser.title = i18n::format_named(i18n::translate("Choose {name}"), {{"name", "7-Zip"}});
    (void)host::start_file_dialog(ui, kSevenZipPick, std::move(request),
                                  s.chooser ? s.chooser : host::desktop_chooser());
}

// A picked file is checked off the window thread; the button waits for the answer.
void check_picked_7zip(Ui& ui, OptionsState& s, WindowModel& door) {
    const std::optional<std::filesystem::path> picked = host::take_pick_answer(ui, kSevenZipPick);
    if (!picked) return;
    auto slot = std::make_shared<app::SevenZipCheckSlot>(
        [repaint = ui.ctx().handle()] { repaint.request_repaint(); });
    s.seven_zip_check = slot;
    door.options().check_7zip_program(*picked, std::move(slot));
}

// The 7-Zip line, the in-place switch and the two buttons under them.
void program_rows(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    take_7zip_check(s);
    const std::optional<std::filesystem::path> seven_zip = s.found ? s.found->seven_zip : std::nullopt;
    const std::optional<std::filesystem::path> hatchzip = s.found ? s.found->hatchzip : std::nullopt;
    const app::SevenZipLine line =
        app::seven_zip_line(s.seven_zip_rejected, hatchzip, e.extract_in_place, seven_zip);
    (void)label_with_hover(ui, o.x + 30, o.y + 282 + 12, line.text, colour(line.error ? TR::Error : TR::Text),
                           o.x + 400, "opt-rar-tool");
    const std::string in_place =
        hatchzip
            ? std::string(i18n::translate("Extract in place with HatchZip: only the files need room"))
            : i18n::format_named(i18n::translate("Extract in place with HatchZip ({site}, not installed)"),
                                 {{"site", "hatchzip.com"}});
    (void)check_box(ui, o.x + 30, o.y + 300, e.extract_in_place, in_place, hatchzip.has_value(), o.x + 402);
    const std::string passwords(i18n::translate("Archive passwords..."));
    const float wp = std::clamp(std::ceil(text_width(ctx, ui_font(), passwords) + 16), 150.0f, 300.0f);
    const Rect pw{{o.x + 30, o.y + 320}, {o.x + 30 + wp, o.y + 341}};
    if (push_button(ui, pw, passwords, ButtonKind::Normal, false).clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::ArchivePasswords;
        r.text = e.archive_passwords;
        s.request = r;
    }
    // Back to the 7-Zip a look-up finds (the line names the one before until it answers); picking another
    // program comes with its check.
    const std::string_view caption =
        e.seven_zip_path.empty() ? "Use another program..." : "Find 7-Zip automatically";
    const float wb =
        std::clamp(std::ceil(text_width(ctx, ui_font(), i18n::translate(caption)) + 16), 150.0f, 200.0f);
    const Rect b{{o.x + 394 - wb, o.y + 320}, {o.x + 394, o.y + 341}};
    const bool can = !s.seven_zip_check;
    if (push_button(ui, b, i18n::translate(caption), can ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        can) {
        s.seven_zip_rejected = false;
        if (e.seven_zip_path.empty()) {
            pick_7zip(ui, s);
        } else {
            e.seven_zip_path.clear();
            s.seven_zip_lookup = door.options().start_7zip_lookup();
        }
    }
    check_picked_7zip(ui, s, door);
    const std::size_t n = app::password_lines(e.archive_passwords).size();
    if (n > 0)
        (void)label_with_hover(ui, pw.max.x + 10, o.y + 336, i18n::plural_text(n, "{n} saved", "{n} saved"),
                               colour(TR::TextDisabled), b.min.x - 8, "opt-passwords-saved");
}

// "Folders: {depth} levels deep, types: {types}": the depth box and the types field inside the sentence.
void folders_sentence(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const std::string text(i18n::translate("Folders: {depth} levels deep, types: {types}"));
    // The text around the two controls; a translation missing one keeps its words before the controls.
    const auto depth_at = std::min(text.find("{depth}"), text.size());
    const auto types_at = std::max(std::min(text.find("{types}"), text.size()), depth_at);
    const auto piece = [&](std::size_t from, std::size_t to) {
        return from >= to ? std::string() : trimmed(std::string_view(text).substr(from, to - from));
    };
    const std::string before = piece(0, depth_at);
    const std::string between = piece(std::min(depth_at + 7, text.size()), types_at);
    const std::string after = piece(std::min(types_at + 7, text.size()), text.size());
    const Rgba8 ink = colour(TR::Text);
    float x = o.x + 30;
    const float base = o.y + 434 + 15;
    const auto words = [&](const std::string& t) {
        if (t.empty()) return;
        (void)caption_at(ui, x, base, t, ink);
        x += text_width(ctx, ui_font(), t) + 5;
    };
    words(before);
    (void)spin_box(ui, mirror(Rect::from_size({x, o.y + 434}, {54, 21})), s.open.texts.grabber_depth, 0, 10,
                   true, "opt-folder-depth");
    x += 54 + 5;
    words(between);
    const float w = std::clamp(o.x + 394 - x, 70.0f, 220.0f);
    framed_text_box(ui, mirror(Rect::from_size({x, o.y + 434}, {w, 21})), s.open.edited.grabber_types, true,
                    false, BoxReading::LeftToRight)
        .hover_text(
            i18n::translate("Only a folder's files of these types, written as on the File types page (ISO "
                            "ZIP R0*). Empty: every type."));
    x += w + 5;
    words(after);
}

}  // namespace

void archives_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    Painter p = ui.painter();
    paint_outline_icon(ui, p, OutlineIcon::PageArchives,
                       mirror(Rect{{o.x + 21, o.y + 54}, {o.x + 53, o.y + 86}}), true);
    page_header(ui, o, kTitle, 406 - text_width(ctx, ui_font_bold(), kTitle), 61, 406);
    archive_rows(ui, s, o);
    program_rows(ui, s, o, door);
    group_box(ui, o, {{16, 351}, {408, 467}}, "Link grabber");
    (void)check_box(ui, o.x + 30, o.y + 367, e.grabber_check,
                    "Look links up when they arrive (name, size, online)");
    (void)check_box(ui, o.x + 30, o.y + 389, e.grabber_hide_pages, "Hide web pages");
    (void)check_box(ui, o.x + 30, o.y + 411, e.cnl_on, "Accept Click'n'Load from web pages (port 9666)");
    folders_sentence(ui, s, o);
}

}  // namespace kzo::window
