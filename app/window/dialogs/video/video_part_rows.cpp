// The video window's part row (Only a part, From and To, the cut), and the chapters and cover rows.

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/runs/video/covers.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Draws the part row with its cut, then the chapters and cover rows, and edits the page's flags
// and time texts in place. `part_rows` runs in a fixed order: the tick box first, then the time
// sentence, the size estimate and the cut buttons, because the later pieces read the flag and
// texts the earlier ones may just have changed. `option_box` and `time_field` are the shared
// controls beneath. Both row functions measure their translated texts, note in the page whether a
// line had to wrap, and return a y that includes the extra height.
struct Chosen {
    bool ffmpeg = false;
    const tools::Choice* choice = nullptr;
    std::string selector, ext;
    bool audio = false;
};

Chosen chosen_of(const app::VideoPage& page) {
    Chosen c;
    c.ffmpeg = page.helpers && page.helpers->ffmpeg;
    c.choice = app::chosen_choice(page);
    if (page.playlist) {
        const auto presets = app::quality_presets(c.ffmpeg);
        c.selector = presets[std::min(page.playlist->preset, presets.size() - 1)].selector;
        c.ext = page.playlist->preset_ext;
        c.audio = page.playlist->preset_audio;
    } else if (c.choice) {
        c.selector = c.choice->selector;
        c.ext = c.choice->ext;
        c.audio = tools::check_format_option(c.selector, c.ext);
    }
    return c;
}

// "from {from} to {to}" with the two boxes in the translation's order; the To box's right edge.
float part_sentence(Ui& ui, app::VideoPage& page, float x, float y, float right) {
    const std::optional<std::uint32_t> limit =
        page.result ? app::known_duration(page.result->duration) : std::nullopt;
    // Hours are shown from 3600 seconds on: a video of 3599 seconds does without them. An unknown
    // length also counts as short.
    const bool hours = limit && *limit >= 3600;
    const app::PartCheck check = app::check_part_range(page);
    const auto* invalid = std::get_if<app::PartInvalid>(&check);
    // From is marked when its own text can't be read, or when the range is refused as `Whole`,
    // which marks both boxes.
    const bool from_bad =
        invalid && ((*invalid == app::PartInvalid::Unreadable && !tools::parse_clock_time(page.from_text)) ||
                    *invalid == app::PartInvalid::Whole);
    // To is marked for every refusal other than `Unreadable`, and for that one just when its own
    // text fails to parse. With an unreadable From and a readable To, the frame is therefore on
    // From alone.
    const bool to_bad =
        invalid && (*invalid != app::PartInvalid::Unreadable || !tools::parse_clock_time(page.to_text));
    const std::string_view tmpl = i18n::translate("from {from} to {to}");
    const Rgba8 colour = theme::theme_colour(page.only_part ? TR::Text : TR::TextDisabled);
    float to_right = x;
    std::size_t at = 0;
    // Walks the translated sentence from left to right, drawing words as captions and fields as
    // boxes, so a language may put {to} before {from}. The English text gives "from ", the From
    // box, " to " and the To box.
    while (at < tmpl.size()) {
        const std::size_t open = tmpl.find('{', at);
        const std::string_view words = tmpl.substr(at, open == std::string_view::npos ? open : open - at);
        if (!words.empty()) {
            const Rect r = caption_at(ui, x, y + 13, words, colour);
            x += (r.max.x - r.min.x) + 4;
        }
        if (open == std::string_view::npos) break;
        const std::size_t close = tmpl.find('}', open);
        // A brace that is never closed ends the sentence there, after the words before it were
        // drawn.
        if (close == std::string_view::npos) break;
        const std::string_view field = tmpl.substr(open + 1, close - open - 1);
        // Any field name other than "to" edits the From text, so a translation must keep the names
        // as they are.
        const bool is_to = field == "to";
        std::string& text = is_to ? page.to_text : page.from_text;
        // A box that would cross the right edge is pulled back to end on it: with right at 489 and
        // x at 440, the box would reach 504, so it starts at 425.
        if (x + 64 > right) x = right - 64;
        (void)time_field(ui, mirror({{x, y}, {x + 64, y + 21}}), text, limit, hours, page.only_part,
                         is_to ? to_bad : from_bad);
        if (is_to) to_right = x + 64;
        x += 64 + 4;
        at = close + 1;
    }
    return to_right;
}

// Scales the whole file's size by the part's share of the length: 100 MB over 300 seconds, cut
// from 60 to 120, gives 0.2 and thus about 20 MB. Nothing is drawn without a valid range, a choice
// of known size and a result.
void size_estimate(Ui& ui, const app::VideoPage& page, const Chosen& c, float x, float y, float right) {
    const app::PartCheck check = app::check_part_range(page);
    const auto* part = std::get_if<app::PartRange>(&check);
    if (!page.only_part || !part || !c.choice || !c.choice->size || !page.result) return;
    const auto d = page.result->duration;
    // The length is divided by below, so zero must not pass. The negated comparison also turns
    // away a NaN.
    if (!d || !(*d > 0)) return;
    // A range reaching past the stated length counts as the whole file, never more.
    const double share = std::min(1.0, (part->to - part->from) / *d);
    const std::string size =
        i18n::format_size(static_cast<std::uint64_t>(std::llround(*c.choice->size * share)));
    const std::string text = i18n::format_named(i18n::translate("about {size}"), {{"size", size}});
    (void)label_with_hover(ui, x, y + 13, text, theme::theme_colour(TR::TextMuted), right, "video-part-size");
}

}  // namespace

Response option_box(Ui& ui, float x, float y, bool& flag, std::string_view caption,
                    const app::OptionState& state) {
    // The box works on a copy. With the flag true and the option disabled it shows unticked, yet
    // the flag stays true and the tick returns when the option is enabled again.
    bool shown = state.enabled && flag;
    const Response r = check_box(ui, x, y, shown, caption, state.enabled);
    if (state.enabled) flag = shown;
    hover_text_if(ui.ctx(), r, !state.enabled && !state.why.empty(), i18n::translate(state.why));
    return r;
}

Response time_field(Ui& ui, Rect r, std::string& text, std::optional<std::uint32_t> maximum,
                    bool always_hours, bool enabled, bool error) {
    Context& ctx = ui.ctx();
    const Response resp = framed_text_box(ui, r, text, enabled, false);
    // Filters after the box has taken its input. The repaint is needed because the unfiltered text
    // was already drawn, and asking for it just on a difference keeps the window from repainting
    // endlessly.
    if (std::string kept = app::time_field_text(text); kept != text) {
        text = std::move(kept);
        ctx.request_repaint();
    }
    if (resp.has_focus && enabled) {
        // Keeps the arrow keys with this box while it has the focus, so that they step the time
        // instead of moving the focus away.
        ctx.lock_focus_keys(resp.id, FocusLock{false, true, false});
        const std::pair<Key, int> steps[] = {
            {Key::Up, 1}, {Key::Down, -1}, {Key::PageUp, 10}, {Key::PageDown, -10}};
        // The keys are taken after the box was drawn, so a step becomes visible with the repaint
        // it asks for.
        for (const auto& [key, delta] : steps)
            if (consume_key_press(ctx, key, ui.viewport())) {
                text = app::step_time_text(text, delta, maximum, always_hours);
                ctx.request_repaint();
            }
    }
    // Tidying waits until the focus has left, so it doesn't rewrite a time half typed. When
    // nothing comes back, the text stays as it is.
    if (resp.lost_focus)
        if (auto settled = app::settle_time_text(text, maximum, always_hours)) text = std::move(*settled);
    if (error && enabled) {
        Painter p = ui.painter();
        p.rect_stroke(r, {}, Stroke{1, theme::theme_colour(TR::Error)});
    }
    return resp;
}

float part_rows(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y) {
    Context& ctx = ui.ctx();
    const Chosen c = chosen_of(page);
    const app::OptionState state = app::video_option_states(page).only_part;
    const bool enabled = state.enabled;
    const Rgba8 colour = theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
    (void)elided_text(ui, o.x + 11, y + 13, i18n::translate("Part"), i18n::translate("Part"), colour, x0 - 5,
                      "video-label");
    // Must come before the sentence and the estimate: it may flip `page.only_part`, which decides
    // in the same frame whether the time boxes accept input.
    const Response only = option_box(ui, x0, y + 2, page.only_part, "Only a part", state);
    const float after = x0 + 24 + text_width(ctx, ui_font(), i18n::translate("Only a part")) + 8;
    const float to_right = part_sentence(ui, page, after, y, o.x + 489);
    size_estimate(ui, page, c, to_right + 10, y, o.x + 489);
    (void)only;
    // Both are tested because a disabled option keeps its flag, so `page.only_part` can be true
    // while the part can't be used.
    const bool cut = page.only_part && enabled;
    const float ry = y + 26;
    const Response quick = radio_button(ui, x0 + 16, ry + 2, !page.exact_cut, "Quick cut, at keyframes", cut);
    hover_text_if(
        ctx, quick, true,
        i18n::translate(
            "Fast: the streams are copied as they are, so the part may start a little before From"));
    const float exact_x =
        x0 + 16 + 24 + text_width(ctx, ui_font(), i18n::translate("Quick cut, at keyframes")) + 16;
    // Beside the quick cut when both fit the row, else on a row of its own below it (the window grows).
    const float exact_w = text_width(ctx, ui_font(), i18n::translate("Exact cut, encoded again")) + 21;
    // With x0 at 77, an origin of 0 and texts 130 and 140 wide, the exact cut starts at 263 and
    // ends at 424, beside the quick one. Texts of 180 and 200 would end at 534, past 489, so it
    // wraps.
    page.cut_wrapped = exact_x + exact_w > o.x + 489;
    const Response exact =
        radio_button(ui, page.cut_wrapped ? x0 + 16 : exact_x, ry + (page.cut_wrapped ? 21 : 2),
                     page.exact_cut, "Exact cut, encoded again", cut);
    hover_text_if(
        ctx, exact, true,
        i18n::translate(
            "Starts and ends exactly at From and To: ffmpeg encodes the part again, which takes longer"));
    // The order counts: the key handling returns an index into this group, and 1 is read as the
    // exact cut.
    const std::array<Response, 2> group{quick, exact};
    if (cut) {
        if (quick.clicked()) page.exact_cut = false;
        if (exact.clicked()) page.exact_cut = true;
        if (const auto keyed = radio_group_keys(ui, group)) page.exact_cut = *keyed == 1;
    }
    // Called on each frame, changed or not, and after the tick box, times and cut have been
    // handled, so it works from their current values.
    app::apply_part_suffix(page);
    // The 19 points match the exact cut's move from 2 to 21 below the cut row's top. From a y of
    // 355 this returns 407, or 426 when wrapped.
    return y + 52 + (page.cut_wrapped ? 19.0f : 0.0f);
}

float chapter_rows(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y) {
    Context& ctx = ui.ctx();
    // One snapshot serves all three boxes. It is taken after `part_rows` has handled its input,
    // but before the boxes here take theirs.
    const app::VideoOptionStates states = app::video_option_states(page);
    (void)option_box(ui, x0, y + 2, page.embed_chapters, "Embed chapters", states.embed_chapters);
    const float embed_w = 24 + text_width(ctx, ui_font(), i18n::translate("Embed chapters"));
    const float split_w = text_width(ctx, ui_font(), i18n::translate("Split into chapters")) + 21;
    float sx = x0 + embed_w + 16;
    page.chapters_wrapped = sx + split_w > o.x + 489;
    float sy = y;
    // The wrapped box goes to the left edge one line lower. The cover row is placed from `sy`, so
    // it moves down along with it.
    if (page.chapters_wrapped) {
        sx = x0;
        sy = y + 19;
    }
    (void)option_box(ui, sx, sy + 2, page.split_chapters, "Split into chapters", states.split_chapters);
    const float cy = sy + 19;
    (void)option_box(ui, x0, cy + 2, page.cover, "Put the video's thumbnail in the audio file as its cover",
                     states.cover);
    // Comes to 55 points below the given y, or 74 when the chapter boxes wrapped.
    return cy + 36;
}

}  // namespace kzo::window
