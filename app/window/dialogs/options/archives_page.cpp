#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/active_language.hpp"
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
#include "ui/kit/line_layout.hpp"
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

constexpr std::string_view kTestSentence = "Test archives when their download completes, up to {gb} GB";
constexpr std::string_view kTypesNote =
    "ZIP, 7Z, RAR, TAR, GZ and XZ; a split archive (.part1.rar, .7z.001) once\n"
    "every volume is in. A file there already is kept: the new one is numbered.";

// The page's rows flow down from the first tick to the panel's end: a caption needing a second line moves
// the rows under it down, and the gaps between rows close (each down to its nearest) as far as that needs.
// A caption that still leaves too little room keeps one line and is shortened.
struct ArchivesFlow {
    std::vector<std::string> test;  // the test sentence's words before the box, one or two lines
    std::vector<std::string> tool;  // the 7-Zip line, one or two lines
    bool in_place_wraps = false;
    std::size_t note_lines = 1;
    // Tops of the rows (baselines for the captions), from the page origin.
    float extract = 110, trash = 134, tests = 158, holds = 188, into = 195, note = 236, line = 294,
          in_place = 300, buttons = 320, grabber = 351, check = 367, hide = 389, cnl = 411, folders = 434;
};

// Lines of `text` in `room`; one line (to be shortened) when it takes more than two.
std::vector<std::string> one_or_two_lines(Context& ctx, std::string_view text, float room) {
    std::vector<std::string> lines = layout_lines(ctx, text, ui_font(), std::max(room, 1.0f));
    if (lines.size() != 2) return {std::string(text)};
    return lines;
}

// The room the test sentence's words have before its box and unit.
float test_words_room(Context& ctx, std::string_view suffix) {
    return 328 - std::round(text_width(ctx, ui_font(), suffix)) - 46 - 5;
}

// On two lines the test sentence's box sits under its first line: that far lower.
constexpr float kBoxUnderFirstLine = 16;

void place_rows(ArchivesFlow& f) {
    const float t = caption_line();
    const auto more = [&](std::size_t lines) { return t * static_cast<float>(lines - 1); };
    const float note_min = 19 + more(f.note_lines);
    // Each step from one row to the next: its usual and its nearest size; the extra lines come on top.
    const std::array<std::array<float, 3>, 13> steps{{{24, 18, 0},
                                                      {24, 18, 0},
                                                      {30, 30, f.test.size() == 2 ? kBoxUnderFirstLine : 0},
                                                      {7, 7, 0},
                                                      {41, 41, 0},
                                                      {std::max(58.0f, note_min), note_min, 0},
                                                      {6, 6, more(f.tool.size())},
                                                      {20, 20, f.in_place_wraps ? t : 0},
                                                      {31, 27, 0},
                                                      {16, 16, 0},
                                                      {22, 18, 0},
                                                      {22, 18, 0},
                                                      {23, 19, 0}}};
    // The folders sentence's box ends 12 points above the panel's end at the usual gaps, 8 at the nearest.
    float usual = 33, nearest = 29;
    for (const auto& [u, n, extra] : steps) {
        usual += u + extra;
        nearest += n + extra;
    }
    const float room = 467 - 110;
    const float close = usual <= room ? 0 : std::min(1.0f, (usual - room) / std::max(usual - nearest, 1.0f));
    std::array<float*, 14> tops{&f.extract,  &f.trash,   &f.tests,   &f.holds, &f.into, &f.note, &f.line,
                                &f.in_place, &f.buttons, &f.grabber, &f.check, &f.hide, &f.cnl,  &f.folders};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& [u, n, extra] = steps[i];
        *tops[i + 1] = std::round(*tops[i] + extra + u - close * (u - n));
    }
}

ArchivesFlow plan_rows(Ui& ui, Vec2 o, std::string_view in_place, std::string_view tool) {
    Context& ctx = ui.ctx();
    ArchivesFlow f;
    const auto [prefix, suffix] = around(i18n::translate(kTestSentence), "gb");
    f.test = one_or_two_lines(ctx, prefix, test_words_room(ctx, suffix));
    f.tool = one_or_two_lines(ctx, tool, 370);
    f.in_place_wraps = check_caption_lines(ui, o.x + 30, in_place, o.x + 402) == 2;
    const std::string_view note = i18n::translate(kTypesNote);
    f.note_lines =
        layout_lines(ctx, i18n::active_language_code() == "en" ? std::string(note) : reflow_paragraphs(note),
                     ui_font(), 370)
            .size();
    // The lowest wrapping caption gives its second line back while the rows pass the panel's end.
    for (;;) {
        place_rows(f);
        if (f.folders + 21 <= 467) return f;
        if (f.in_place_wraps)
            f.in_place_wraps = false;
        else if (f.tool.size() == 2)
            f.tool = {std::string(tool)};
        else if (f.test.size() == 2)
            f.test = {prefix};
        else
            return f;
    }
}

// "Test archives when their download completes, up to {gb} GB": the tick, the number box, the unit; on two
// lines the box follows the second one.
void test_sentence(Ui& ui, OptionsState& s, Vec2 o, const ArchivesFlow& f) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    const auto [prefix, suffix] = around(i18n::translate(kTestSentence), "gb");
    const float ws = std::round(text_width(ctx, ui_font(), suffix));
    const float y = o.y + f.tests;
    float left = 0, top = y - 4;
    if (f.test.size() == 2) {
        (void)wrapping_check_box(ui, o.x + 30, y, e.test_archives, prefix, true,
                                 o.x + 46 + test_words_room(ctx, suffix) + 5);
        left = std::round(46 + text_width(ctx, ui_font(), f.test[1])) + 6;
        top += kBoxUnderFirstLine;
    } else {
        (void)check_box(ui, o.x + 30, y, e.test_archives, prefix, true, o.x + 328 - ws);
        left = std::min(std::round(30 + 16 + text_width(ctx, ui_font(), prefix)) + 6, 334 - ws);
    }
    const Rect box = Rect::from_size({o.x + left, top}, {54, 21});
    const Response gb =
        spin_box(ui, mirror(box), s.open.texts.test_archives_gb, 1, 1024, e.test_archives, "opt-test-gb");
    a11y_text(ctx, gb.id, prefix);
    if (!suffix.empty())
        (void)caption_at(ui, box.max.x + 6, top + 14, suffix,
                         colour(e.test_archives ? TR::Text : TR::TextDisabled));
}

void archive_rows(Ui& ui, OptionsState& s, Vec2 o, const ArchivesFlow& f) {
    model::Settings& e = s.open.edited;
    group_box(ui, o, {{16, 92}, {408, f.grabber}}, "Archives");
    (void)check_box(ui, o.x + 30, o.y + f.extract, e.extract_auto,
                    "Extract archives when their download completes");
    (void)check_box(ui, o.x + 30, o.y + f.trash, e.extract_delete, "Then move the archives to the Trash");
    test_sentence(ui, s, o, f);
    (void)caption_at(ui, o.x + 30, o.y + f.holds, i18n::translate("What an archive holds goes:"),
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
        menu::combo_box(ui, Rect{{o.x + 30, o.y + f.into}, {o.x + 394, o.y + f.into + 21}}, items, {},
                        std::min<std::size_t>(e.extract_subfolder, 2), true, "opt-extract-into");
    if (into.changed) e.extract_subfolder = static_cast<std::uint8_t>(into.index);
    (void)wrapped_text(ui, o.x + 30, o.y + f.note, i18n::translate(kTypesNote), colour(TR::Text), o.x + 400,
                       caption_line());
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
struct ProgramTexts {
    app::SevenZipLine line;
    std::string in_place;
    bool hatchzip = false;
};

ProgramTexts program_texts(const OptionsState& s) {
    const std::optional<std::filesystem::path> seven_zip = s.found ? s.found->seven_zip : std::nullopt;
    const std::optional<std::filesystem::path> hatchzip = s.found ? s.found->hatchzip : std::nullopt;
    ProgramTexts t{
        app::seven_zip_line(s.seven_zip_rejected, hatchzip, s.open.edited.extract_in_place, seven_zip),
        hatchzip
            ? std::string(i18n::translate("Extract in place with HatchZip: only the files need room"))
            : i18n::format_named(i18n::translate("Extract in place with HatchZip ({site}, not installed)"),
                                 {{"site", "hatchzip.com"}}),
        hatchzip.has_value()};
    return t;
}

void program_rows(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door, const ArchivesFlow& f,
                  const ProgramTexts& t) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    const Rgba8 ink = colour(t.line.error ? TR::Error : TR::Text);
    if (f.tool.size() == 2) {
        (void)caption_at(ui, o.x + 30, o.y + f.line, f.tool[0], ink);
        (void)caption_at(ui, o.x + 30, o.y + f.line + caption_line(), f.tool[1], ink);
    } else {
        (void)label_with_hover(ui, o.x + 30, o.y + f.line, t.line.text, ink, o.x + 400, "opt-rar-tool");
    }
    if (f.in_place_wraps)
        (void)wrapping_check_box(ui, o.x + 30, o.y + f.in_place, e.extract_in_place, t.in_place, t.hatchzip,
                                 o.x + 402);
    else
        (void)check_box(ui, o.x + 30, o.y + f.in_place, e.extract_in_place, t.in_place, t.hatchzip,
                        o.x + 402);
    const std::string passwords(i18n::translate("Archive passwords..."));
    const float wp = std::clamp(std::ceil(text_width(ctx, ui_font(), passwords) + 16), 150.0f, 300.0f);
    const Rect pw{{o.x + 30, o.y + f.buttons}, {o.x + 30 + wp, o.y + f.buttons + 21}};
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
    const Rect b{{o.x + 394 - wb, o.y + f.buttons}, {o.x + 394, o.y + f.buttons + 21}};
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
        (void)label_with_hover(ui, pw.max.x + 10, o.y + f.buttons + 16,
                               i18n::plural_text(n, "{n} saved", "{n} saved"), colour(TR::TextDisabled),
                               b.min.x - 8, "opt-passwords-saved");
}

// "Folders: {depth} levels deep, types: {types}": the depth box and the types field inside the sentence.
void folders_sentence(Ui& ui, OptionsState& s, Vec2 o, float top) {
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
    const float base = o.y + top + 15;
    const auto words = [&](const std::string& t) {
        if (t.empty()) return;
        (void)caption_at(ui, x, base, t, ink);
        x += text_width(ctx, ui_font(), t) + 5;
    };
    words(before);
    (void)spin_box(ui, mirror(Rect::from_size({x, o.y + top}, {54, 21})), s.open.texts.grabber_depth, 0, 10,
                   true, "opt-folder-depth");
    x += 54 + 5;
    words(between);
    const float w = std::clamp(o.x + 394 - x, 70.0f, 220.0f);
    framed_text_box(ui, mirror(Rect::from_size({x, o.y + top}, {w, 21})), s.open.edited.grabber_types, true,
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
    take_7zip_check(s);
    const ProgramTexts texts = program_texts(s);
    const ArchivesFlow f = plan_rows(ui, o, texts.in_place, texts.line.text);
    archive_rows(ui, s, o, f);
    program_rows(ui, s, o, door, f, texts);
    group_box(ui, o, {{16, f.grabber}, {408, 467}}, "Link grabber");
    (void)check_box(ui, o.x + 30, o.y + f.check, e.grabber_check,
                    "Look links up when they arrive (name, size, online)");
    (void)check_box(ui, o.x + 30, o.y + f.hide, e.grabber_hide_pages, "Hide web pages");
    (void)check_box(ui, o.x + 30, o.y + f.cnl, e.cnl_on, "Accept Click'n'Load from web pages (port 9666)");
    folders_sentence(ui, s, o, f.folders);
}

}  // namespace kzo::window
