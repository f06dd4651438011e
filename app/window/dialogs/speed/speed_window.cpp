/*
 * Draws a small settings dialog pass by pass and hands its values over when it is confirmed. A
 * queued window request fills an editable state kept in the context's memory, and the presence of
 * that state is what keeps the window open. Each pass measures how far the note outgrows three
 * lines, sizes the window by it, shifts the rows below the note down by the same amount and turns
 * the buttons and keys into an answer. A final answer empties the state first; just a confirmed
 * one then passes the parsed values to the door.
 */
#include "app/window/dialogs/speed/speed_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kFileSentence = "Maximum download speed for one file {kb} KBytes/sec";
constexpr std::string_view kNote =
    "Note: Internet servers may break connection when the speed is too limited! Thus it's not\n"
    "recommended to use Speed Limiter to download from servers that do not support\n"
    "\"resume\" feature.";
constexpr float kNoteLine = 13;

// The sentence with its number box in place of "{kb}": the words before end at 266, the box follows them.
void file_limit_row(Ui& ui, SpeedSettingsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    constexpr std::array<std::string_view, 1> kFields{"kb"};
    const std::string_view translated = i18n::translate(kFileSentence);
    const std::vector<SentenceLine> lines = split_words(translated, kFields);
    std::string before, after;
    // English gives "Maximum download speed for one file" before the box and "KBytes/sec" after
    // it; a translation that starts with the field leaves `before` empty. Just the first line is
    // read, because the row is a single line.
    bool past = false;
    if (!lines.empty())
        for (const SentencePiece& piece : lines.front()) {
            if (piece.kind == SentencePiece::Field) {
                past = true;
                continue;
            }
            std::string& into = past ? after : before;
            if (!into.empty()) into += ' ';
            into += piece.text;
        }
    const Rgba8 text = theme::theme_colour(TR::Text);
    const float before_w = text_width(ctx, ui_font(), before);
    // The words are set to end at 266: 200 wide, they start at 66. Words 290 wide would start at
    // -24, so they are held at 0 and the box moves from 275 to 0 + 290 + 3 = 293.
    const float start = std::max(o.x, o.x + 266 - before_w);
    (void)caption_at(ui, start, o.y + 21, before, text);
    const float box_x = std::max(o.x + 275, start + before_w + 3);
    const Rect box = Rect::from_size({box_x, o.y + 7}, {50, 23});
    const Response r =
        number_box(ui, mirror(box), s.file_limit_text, app::kMinLimitKb, app::kMaxLimitKb, true);
    a11y_text(ctx, r.id, wrap_words(translated, kFields).front());
    (void)caption_at(ui, box_x + 50 + 11, o.y + 21, after, text);
}

// The note's height past its three lines, as it wraps in the interface's language and text size: known
// before the window is first made, whose size stays as it was made.
float note_growth_of(Context& ctx) {
    const std::string_view text = i18n::translate(kNote);
    const std::string source =
        i18n::active_language_code() == "en" ? std::string(text) : reflow_paragraphs(text);
    // The width has to match the one note() wraps in, from 11 to 449, or the window would be sized
    // for a different number of lines than it shows.
    const std::size_t lines = layout_lines(ctx, source, ui_font(), 449 - 11).size();
    // Five lines give (5 - 3) * 13 = 26. The test comes before the subtraction because the count
    // is unsigned, and two lines would wrap round to a huge growth.
    return lines > 3 ? static_cast<float>(lines - 3) * kNoteLine : 0;
}

void note(Ui& ui, SpeedSettingsState& s, Vec2 o) {
    const std::size_t lines = wrapped_text(ui, o.x + 11, o.y + 47, i18n::translate(kNote),
                                           theme::theme_colour(TR::Text), o.x + 449, kNoteLine);
    const float growth = lines > 3 ? static_cast<float>(lines - 3) * kNoteLine : 0;
    // speed_settings_step sets the growth again on each pass, so this count has to agree with
    // note_growth_of: a lasting difference would ask for a repaint on every pass.
    if (growth != s.note_growth) {
        s.note_growth = growth;
        ui.ctx().request_repaint();
    }
}

void shared_limit_rows(Ui& ui, SpeedSettingsState& s, Vec2 o, float g) {
    (void)check_box(ui, o.x + 11, o.y + 121 + g, s.shared_on, "Limit all downloads together to", true,
                    o.x + 196);
    const Rect box{{o.x + 196, o.y + 116 + g}, {o.x + 256, o.y + 139 + g}};
    const Response r =
        number_box(ui, mirror(box), s.shared_limit_text, app::kMinLimitKb, app::kMaxLimitKb, s.shared_on);
    a11y_text(ui.ctx(), r.id, i18n::translate("Limit all downloads together to"));
    (void)caption_at(ui, o.x + 264, o.y + 131 + g, i18n::translate("KBytes/sec"),
                     theme::theme_colour(s.shared_on ? TR::Text : TR::TextDisabled));
    (void)check_box(ui, o.x + 29, o.y + 143 + g, s.only_active, "Only while I'm using the computer",
                    s.shared_on);
}

}  // namespace

SpeedSettingsState speed_settings_state(const app::SpeedSettings& v) {
    SpeedSettingsState s;
    s.file_limit_text = std::to_string(v.file_limit_kb);
    s.shared_limit_text = std::to_string(v.shared_limit_kb);
    s.on_startup = v.on_startup;
    s.shared_on = v.shared_on;
    s.only_active = v.only_active;
    return s;
}

SpeedAnswer speed_limiter_dialog(Ui& ui, SpeedSettingsState& s, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kSpeedSettingsWidth);
    file_limit_row(ui, s, o);
    note(ui, s, o);
    // Read after note(), which may just have changed it, so the rows below follow the height drawn
    // in this pass.
    const float g = s.note_growth;
    (void)check_box(ui, o.x + 11, o.y + 86 + g, s.on_startup,
                    "Always turn on Speed Limiter on Kivo Download Manager startup");
    Painter p = ui.painter();
    etched_separator(p, o.x + 11, o.y + 108 + g, 431);
    shared_limit_rows(ui, s, o, g);
    const auto button = [&](float x) { return Rect::from_size({o.x + x, o.y + 164 + g}, {73, 21}); };
    const bool ok = push_button(ui, button(285), i18n::translate("OK"), ButtonKind::Default, true).clicked();
    const bool cancel =
        push_button(ui, button(369), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Cancel is tested first, so it wins when Escape and Enter arrive in the same pass.
    if (cancel || escape) return {SpeedAnswer::Kind::Cancelled, {}};
    if (!ok && !enter) return {};
    // Typed text becomes a number within the limits here: an empty box gives 1, 99999999 gives
    // 9999999. The shared limit is read even while it is switched off, which keeps its value.
    const app::SpeedSettings values{parse_int_text(s.file_limit_text, app::kMinLimitKb, app::kMaxLimitKb),
                                    parse_int_text(s.shared_limit_text, app::kMinLimitKb, app::kMaxLimitKb),
                                    s.on_startup, s.shared_on, s.only_active};
    return {SpeedAnswer::Kind::Apply, values};
}

namespace {

Id state_key() {
    return Id::of(kSpeedSettingsId).with("state");
}

bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::LimiterSettings; };
    // Takes out each request of this kind and leaves the others waiting. Two requests queued
    // together count as one, and a request left in the list would reset the fields on the next
    // pass.
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void speed_settings_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // Asked again while open: the fields start over from the settings.
    if (asked_for(windows)) {
        ctx.memory().get_or<std::optional<SpeedSettingsState>>(state_key()) =
            speed_settings_state(app::speed_settings_of(*door.settings()));
        ctx.request_repaint();
    }
    auto* open = ctx.memory().get_mut<std::optional<SpeedSettingsState>>(state_key());
    // No slot exists before the first opening, and an emptied one is left after a close; both mean
    // that there is no window to run.
    if (open == nullptr || !*open) return;
    SpeedSettingsState& s = **open;
    s.note_growth = note_growth_of(ctx);
    const Vec2 size{kSpeedSettingsWidth, kSpeedSettingsHeight + s.note_growth};
    const SecondaryWindow w{kSpeedSettingsId, native_bidi_text(i18n::translate("Speed Limiter settings")),
                            size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return speed_limiter_dialog(ui, s, Rect::from_size({x, y}, {cw, size.y}));
        },
        [](const SpeedAnswer& a) { return a.kind != SpeedAnswer::Kind::StillOpen; });
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == SpeedAnswer::Kind::StillOpen) return;
    const bool apply = !frame.closed && frame.result.kind == SpeedAnswer::Kind::Apply;
    const app::SpeedSettings values = frame.result.values;
    // Ends the life of the state that `s` refers to, so `s` must not be used from here on; the
    // values come from the frame's result. With the state gone before the door is called, one OK
    // is applied once.
    open->reset();
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
    if (apply) door.tool_windows().apply_speed_settings(values);
}

}  // namespace kzo::window
