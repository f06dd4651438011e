// The video window's option rows: folder, file name (or a playlist's quality), sound, subtitles, the part
// with its cut, chapters and the cover. A disabled option tells why in its hover text.

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/view/categories.hpp"
#include "app/core/view/options.hpp"
#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/runs/video/covers.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/choice_rules.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
// Draws the option rows afresh each frame from the page's state and writes what the user changes
// straight back into the page. `video_option_rows` reads the facts, takes one left edge x0 from
// `label_column` for the controls, and walks y downwards row by row. `sound_row_shift` decides
// whether the sound row is there, for the labels, the drawing and the spacing alike, so these
// can't disagree. The part and chapter rows vary in height and therefore return the y where the
// next piece starts.
constexpr std::string_view kPickKey = "video-folder";

// What the options depend on, read once a frame.
struct Facts {
    bool ffmpeg = false;
    bool single = false;  // no playlist part
    const tools::Choice* choice = nullptr;
    bool audio = false;       // the chosen format gives a sound file
    bool conversion = false;  // an MP3, Opus or FLAC conversion
    std::string ext;
    std::optional<std::uint32_t> duration;
};

Facts facts_of(const app::VideoPage& page) {
    Facts f;
    // While `page.helpers` is still empty, ffmpeg counts as missing.
    f.ffmpeg = page.helpers && page.helpers->ffmpeg;
    f.single = !page.playlist;
    f.choice = app::chosen_choice(page);
    if (page.playlist) {
        const auto presets = app::quality_presets(f.ffmpeg);
        const std::size_t at = std::min(page.playlist->preset, presets.size() - 1);
        f.audio = page.playlist->preset_audio;
        f.conversion = tools::parse_audio_format(presets[at].selector).has_value();
        f.ext = page.playlist->preset_ext;
    } else if (f.choice) {
        f.audio = tools::check_format_option(f.choice->selector, f.choice->ext);
        f.conversion = tools::parse_audio_format(f.choice->selector).has_value();
        f.ext = f.choice->ext;
    }
    if (page.result) f.duration = app::known_duration(page.result->duration);
    return f;
}

// The text has the room from 11 points right of the origin to 5 points before the controls, and is
// elided beyond that.
void caption(Ui& ui, Vec2 o, float y, float column, std::string_view text, bool enabled) {
    const Rgba8 colour = theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
    (void)elided_text(ui, o.x + 11, y + 13, text, text, colour, o.x + column - 5, "video-label");
}

// The 17 points cover the caption's 11 in front and 5 behind, with 1 to spare: a widest label of
// 60 gives a column of 77, one of 40 is raised from 57 to 70, and one of 140 is held at 150, where
// the caption is elided.
float label_column(Ui& ui, const app::VideoPage& page) {
    Context& ctx = ui.ctx();
    float widest = 0;
    std::vector<std::string_view> texts{"Save to", page.playlist ? "Quality" : "File name", "Subtitles",
                                        "Part"};
    // A hidden sound row must not widen the column, so its label is measured just when the row
    // shows.
    if (sound_row_shift(page) > 0) texts.push_back("Sound");
    for (const std::string_view t : texts)
        widest = std::max(widest, text_width(ctx, ui_font(), i18n::translate(t)));
    return std::clamp(widest + 17, 70.0f, 150.0f);
}

void folder_row(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y) {
    const std::string_view save_to = i18n::translate("Save to");
    caption(ui, o, y, x0 - o.x, save_to, true);
    // This rect goes through `mirror` here, while `push_button` and `combo_box` are handed theirs
    // unmirrored. Keep to that split when a control is added or swapped.
    const Response folder =
        framed_text_box(ui, mirror({{x0, y}, {o.x + 459, y + 21}}), page.folder, true, false);
    a11y_text(ui.ctx(), folder.id, save_to);
    if (push_button(ui, {{o.x + 467, y}, {o.x + 489, y + 21}}, "...", ButtonKind::Normal, false).clicked()) {
        (void)host::start_file_dialog(ui, kPickKey, folder_field_chooser(page.folder));
    }
    // The answer is asked for on each frame the row is drawn, not just on the frame of the click,
    // because the dialog may be answered later. It must use the same key as the start above.
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) page.folder = display_path(*picked);
}

// The second row has two forms in the same place: a single video gets an editable file name, a
// playlist gets the quality presets.
void name_row(Ui& ui, app::VideoPage& page, const Facts& f, Vec2 o, float x0, float y) {
    if (!page.playlist) {
        const std::string_view name = i18n::translate("File name");
        caption(ui, o, y, x0 - o.x, name, true);
        const Response box =
            framed_text_box(ui, mirror({{x0, y}, {o.x + 489, y + 21}}), page.file_name, true, false);
        a11y_text(ui.ctx(), box.id, name);
        return;
    }
    caption(ui, o, y, x0 - o.x, i18n::translate("Quality"), true);
    const auto presets = app::quality_presets(f.ffmpeg);
    std::vector<std::string_view> labels;
    for (const auto& preset : presets) labels.push_back(preset.label);
    app::PlaylistPart& part = *page.playlist;
    // The stored index is held to the end of the list made for the present ffmpeg state: with five
    // presets, a stored 7 shows the one at index 4. The list must not be empty, or size() - 1
    // would wrap.
    const std::size_t current = std::min(part.preset, presets.size() - 1);
    const menu::ComboResult picked =
        menu::combo_box(ui, {{x0, y}, {o.x + 489, y + 21}}, labels, {}, current, true, "playlist-quality");
    // The extension and the audio flag are copies that belong to the preset and are read elsewhere
    // without looking the preset up again, so the three fields have to change together.
    if (!picked.changed) return;
    part.preset = picked.index;
    part.preset_ext = std::string(presets[picked.index].extension);
    part.preset_audio = tools::check_format_option(presets[picked.index].selector, part.preset_ext);
    // Comes after the three fields are set, so that it works from the new preset.
    app::sync_kind_folder(page);
}

void sound_row(Ui& ui, app::VideoPage& page, Vec2 o, float x0, float y) {
    caption(ui, o, y, x0 - o.x, i18n::translate("Sound"), true);
    std::vector<std::string> names;
    const std::string_view interface_code = i18n::active_language_code();
    for (const auto& language : page.sound_languages)
        names.push_back(app::sound_language_label(language.language, language.original, interface_code));
    // These views point into `names`, which must be complete by now and stay unchanged until the
    // combo box is drawn, since growing the vector could move the strings.
    std::vector<std::string_view> items(names.begin(), names.end());
    // As wide as the longest name needs beside the face's margin and chevron (24 points), at most 200.
    float widest = 0;
    for (std::string_view item : items)
        widest = std::max(widest, text_width(ui.ctx(), ui_font(), i18n::translate(item)));
    // A widest name of 101.3 gives 125.3, rounded up to 126. One of 190 would need 214 and is held
    // at 200.
    const float width = std::min(200.0f, std::ceil(widest + 24));
    const menu::ComboResult picked = menu::combo_box(ui, {{x0, y}, {x0 + width, y + 21}}, items, {},
                                                     page.sound_index, true, "video-sound");
    if (picked.changed) app::select_sound_language(page, picked.index);
}

// The order of the entries is the meaning of `page.subtitle_index`: 0 is none, and with an offset
// of 2 entry 1 stands for all the uploader's, so subtitle i sits at i + 2, otherwise at i + 1. Two
// subtitles with offset 2 make four entries, the second subtitle being number 3. At least one
// entry is returned on each path.
std::vector<std::string> subtitle_entries(const app::VideoPage& page) {
    if (!page.result) return {std::string(i18n::translate("None"))};
    if (page.subtitles.empty()) return {std::string(i18n::translate("None on this page"))};
    std::vector<std::string> out{std::string(i18n::translate("None"))};
    if (app::subtitle_offset(page.subtitles) == 2) out.emplace_back(i18n::translate("All the uploader's"));
    for (const auto& sub : page.subtitles) {
        // A subtitle without a name is listed by its language value instead.
        const std::string name = sub.name.empty() ? sub.language : sub.name;
        if (sub.automatic)
            out.push_back(i18n::format_named(i18n::translate("{language}, automatic"), {{"language", name}}));
        else
            out.push_back(name);
    }
    return out;
}

void subtitle_row(Ui& ui, app::VideoPage& page, const app::VideoOptionStates& states, Vec2 o, float x0,
                  float y) {
    const bool enabled = states.subtitles.enabled;
    caption(ui, o, y, x0 - o.x, i18n::translate("Subtitles"), enabled);
    const std::vector<std::string> entries = subtitle_entries(page);
    const std::vector<std::string_view> items(entries.begin(), entries.end());
    // A disabled row shows the first entry but leaves `page.subtitle_index` alone, so the earlier
    // pick is back once the row is enabled. The clamp covers a list that has become shorter than
    // the stored index.
    const std::size_t current = enabled ? std::min(page.subtitle_index, items.size() - 1) : 0;
    const menu::ComboResult picked =
        menu::combo_box(ui, {{x0, y}, {x0 + 200, y + 21}}, items, {}, current, enabled, "video-subs");
    if (picked.changed && enabled) page.subtitle_index = picked.index;
    (void)option_box(ui, x0 + 212, y + 2, page.embed_subtitles, "Put them into the video",
                     states.embed_subtitles);
}

}  // namespace

// Needs two languages, as one leaves nothing to choose. The 31 points equal the step from one row
// to the next, so the rows below move by exactly one row.
float sound_row_shift(const app::VideoPage& page) {
    return !page.playlist && page.result && page.sound_languages.size() >= 2 ? 31.0f : 0.0f;
}

float video_option_rows(Ui& ui, app::VideoPage& page, Vec2 o) {
    const Facts f = facts_of(page);
    const float x0 = o.x + label_column(ui, page);
    float y = o.y + kVideoRowsTop;
    folder_row(ui, page, o, x0, y);
    name_row(ui, page, f, o, x0, y + 31);
    // Two rows of 31 points each, folder and name, are done. From an origin of 0 they sit at 258
    // and 289, and the next row starts at 320.
    y += 62;
    if (sound_row_shift(page) > 0) {
        sound_row(ui, page, o, x0, y);
        y += 31;
    }
    // A playlist has no subtitle row, yet the 35 points below are still added, so the part row
    // keeps its place: 355 from an origin of 0, or 386 with the sound row. The states are computed
    // here, after the rows above have taken this frame's input.
    if (f.single) subtitle_row(ui, page, app::video_option_states(page), o, x0, y);
    y = part_rows(ui, page, o, x0, y + 35);
    return chapter_rows(ui, page, o, x0, y);
}

}  // namespace kzo::window
