/*
 * Lays out and paints what the preview shows for no, several or one selected download. Layout runs
 * top to bottom: a function takes the y where its part starts, paints, and hands back the y from
 * which its caller can go on, so the order of the calls is the order on screen. For a finished
 * download the worker's answer about the file comes first, because both the picture and the
 * "File:" row depend on it. Positions are worked out left to right and mirrored when a shape is
 * painted. Only the cache of file type names outlives a pass.
 */
#include "app/window/main/preview/preview_views.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list_host.hpp"
#include "app/window/main/preview/detail_rows.hpp"
#include "app/window/main/preview/mime_names.hpp"
#include "app/window/main/preview/preview_host.hpp"
#include "app/window/main/preview/preview_lookups.hpp"
#include "app/window/main/stored_time.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/progress_bar.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using S = model::DownloadStatus;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// Describes painted text to assistive tools as a label. The rect is mirrored in here, so callers
// hand over the unmirrored one; a rect mirrored beforehand would end up on the wrong side.
void readable(Ui& ui, std::string_view id, Rect r, std::string text) {
    auto& node = ui.ctx().access().node(Id::of(id));
    node.role = Role::Label;
    node.label = std::move(text);
    node.bounds = mirror(r);
}

// The isolate keeps number and unit together in left-to-right order when the size stands inside
// right-to-left text.
std::string isolated_size(std::uint64_t bytes) {
    return i18n::isolate_text(i18n::kLri, i18n::format_size(bytes));
}

// An unfinished item with a known total gives "done of total"; without one, the bytes received so
// far stand alone. A finished item without a recorded size falls back to its downloaded count, and
// a count of 0 reads as not known.
std::string size_value(const model::Item& item) {
    if (item.status != S::Complete) {
        if (item.size) {
            return i18n::format_named(
                i18n::translate("{done} of {total}"),
                {{"done", isolated_size(item.downloaded)}, {"total", isolated_size(*item.size)}});
        }
        if (item.downloaded > 0) return isolated_size(item.downloaded);
        return std::string(i18n::translate("Not known yet"));
    }
    if (item.size) return isolated_size(*item.size);
    if (item.downloaded > 0) return isolated_size(item.downloaded);
    return std::string(i18n::translate("Not known yet"));
}

// Gives the untranslated message; the caller passes it through translate. The return after the
// switch answers a value outside the enum.
std::string_view presence_text(Presence p) {
    switch (p) {
        case Presence::Looking:
            return "Looking...";
        case Presence::StillThere:
            return "Still there";
        case Presence::MovedOrDeleted:
            return "Moved or deleted";
        case Presence::FolderUnreachable:
            return "Its folder can't be reached now";
    }
    return "Looking...";
}

// A move under way replaces the status word, whatever the status is. The error text is added last,
// so it follows whichever word was chosen.
std::string status_value(const model::Item& item) {
    std::string text(i18n::translate(app::status_word(item.status)));
    if (item.move_from) text = std::string(i18n::translate("Moving..."));
    if (item.status == S::Error && item.error) text += ": " + *item.error;
    return text;
}

// The picture, or the file's type icon, centred over the width; the area's bottom.
float picture_area(LayoutFrame& f, float left, float right, float top, const model::Item& item,
                   const DiskLook& look) {
    // At least 1 wide, so the divisions and the scale below stay meaningful in a collapsed pane.
    const float w = std::max(right - left, 1.0f);
    // Three quarters of the width within fixed bounds: a width of 200 gives 150, and from 320 on
    // the height stays at 240.
    const float h = std::clamp(w * 0.75f, 72.0f, 240.0f);
    const float ppp = f.ui.input().ppp();
    // Rounded up to steps of 64 physical pixels, so that dragging the pane's edge doesn't ask for
    // a new picture at every width. A width of 200 at 1.25 pixels per point is 250 pixels, which
    // becomes 256.
    const auto px =
        static_cast<std::uint32_t>(std::clamp(std::ceil(std::max(w, h) * ppp / 64) * 64, 64.0f, 1024.0f));
    Painter p = f.ui.painter();
    if (item.status == S::Complete && look.presence == Presence::StillThere && !look.is_folder) {
        // The size and time come from the disk look, not from the item, so a file rewritten on
        // disk gets a new key and with it a new picture. Until one is ready the code falls through
        // to the icon.
        if (const auto pic = picture_for(f.ui.ctx(), {item.dest.string(), look.size, look.modified, px})) {
            const float pw = static_cast<float>(pic->width) / ppp, ph = static_cast<float>(pic->height) / ppp;
            // The limit of 1 keeps a small picture at its own size instead of blowing it up. A
            // picture of 400 by 200 points in an area of 200 by 150 gets the scale 0.5.
            const float scale = std::min({w / pw, h / ph, 1.0f});
            const float dw = std::round(pw * scale), dh = std::round(ph * scale);
            const Rect r{{left + (w - dw) / 2, top + (h - dh) / 2},
                         {left + (w + dw) / 2, top + (h + dh) / 2}};
            p.image(pic->texture, mirror(r), {{0, 0}, {1, 1}}, Rgba8{255, 255, 255, 255});
            p.rect_stroke(mirror(r), {}, Stroke{1, colour(TR::TreeFrame)}, StrokeKind::Outside);
            return top + h;
        }
    }
    // A torrent whose name has no extension is drawn as a folder, even before the disk look can
    // tell.
    const bool folder = look.is_folder || item.gallery || item.zip ||
                        (item.torrent && file_extension(item.file_name).empty());
    const float cx = left + w / 2;
    const Rect icon = mirror(Rect{{cx - 48, top + 4}, {cx + 48, top + 100}});
    file_icon(f.ui, p, folder ? FileIconRequest{FileIconKey::folder()} : FileIconRequest{item.file_name},
              icon);
    return top + 104;
}

}  // namespace

std::string file_type_text(std::string_view file_name) {
    // Process-wide: a name table of file types, the same for every window (window thread only).
    static std::map<std::pair<std::string, std::string>, std::string> cache;
    const std::string ext = file_extension(file_name);
    // The language is part of the key, so after a switch of language the names are looked up anew
    // and the old entries simply stay unused.
    const auto key = std::make_pair(ext, std::string(i18n::active_language_code()));
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    std::string text;
    if (const auto name = mime_type_name(file_name, key.second)) {
        text = *name;
    } else if (!ext.empty()) {
        std::string upper = ext;
        // Only ASCII letters change, which leaves the bytes of any UTF-8 character in the
        // extension as they were.
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        text = i18n::format_named(i18n::translate("{ext} File"), {{"ext", upper}});
    } else {
        text = std::string(i18n::translate("File"));
    }
    return cache.emplace(key, std::move(text)).first->second;
}

// Breaks a name into at most three lines, in two passes: first into pieces that may not be split
// further, then piece by piece into lines as long as they fit. "report (final).pdf" gives the
// pieces "report " and "(final).pdf" when the latter fits the width.
std::vector<std::string> wrap_file_name(Context& ctx, const FontId& font, std::string_view name,
                                        float width) {
    const auto fits = [&](std::string_view t) { return text_width(ctx, font, t) <= width; };
    if (fits(name)) return {std::string(name)};
    std::string_view stem = name, ext;
    // What follows the last dot is kept whole as an extension if it has at most 16 bytes and no
    // space. A leading dot starts no extension, so ".profile" is all stem, and so is "Part 1. The
    // end".
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 &&
                                          name.size() - dot <= 17 &&
                                          name.substr(dot).find(' ') == std::string_view::npos) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    std::vector<std::string> pieces{std::string()};
    for (std::size_t i = 0; i < stem.size();) {
        // Steps over UTF-8 continuation bytes, so a character is measured and moved as a whole and
        // no piece ends in the middle of one.
        std::size_t len = 1;
        while (i + len < stem.size() && (static_cast<unsigned char>(stem[i + len]) & 0xC0) == 0x80) ++len;
        const std::string_view ch = stem.substr(i, len);
        // An opening bracket starts a new piece, so it stays with the text it opens rather than
        // ending a line.
        if ((ch == "(" || ch == "[" || ch == "{") && !pieces.back().empty()) pieces.emplace_back();
        // A run without any break point is cut where it gets too wide. The test for an empty piece
        // lets a single character wider than the line through.
        if (!fits(pieces.back() + std::string(ch)) && !pieces.back().empty()) pieces.emplace_back();
        pieces.back() += ch;
        if (std::string_view(" )+,-.]_}~").find(ch) != std::string_view::npos && len == 1)
            pieces.emplace_back();
        i += len;
    }
    // A stem that ends in a break character has just opened an empty piece; without this the
    // extension would be joined to that one instead of the last text.
    if (pieces.back().empty()) pieces.pop_back();
    if (!ext.empty()) {
        if (!pieces.empty() && fits(pieces.back() + std::string(ext)))
            pieces.back() += ext;
        else
            pieces.emplace_back(ext);
    }
    std::vector<std::string> lines{std::string()};
    for (const auto& piece : pieces) {
        if (!lines.back().empty() && !fits(lines.back() + piece)) lines.emplace_back();
        lines.back() += piece;
    }
    for (auto& l : lines) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
    }
    if (lines.size() <= 3) return lines;
    // Everything from the third line on is joined again and shortened from the front, so the end
    // of the name and its extension stay in sight behind the ellipsis.
    std::string rest;
    for (std::size_t i = 2; i < lines.size(); ++i) rest += lines[i];
    std::size_t from = 0;
    while (from < rest.size() && !fits(std::string(kEllipsis) + rest.substr(from))) {
        // Drops one whole character at a time: the first byte, then its continuation bytes.
        ++from;
        while (from < rest.size() && (static_cast<unsigned char>(rest[from]) & 0xC0) == 0x80) ++from;
    }
    return {lines[0], lines[1], std::string(kEllipsis) + rest.substr(from)};
}

float show_nothing_selected(LayoutFrame& f, Rect body, float left, float right, float top) {
    Context& ctx = f.ui.ctx();
    const std::string_view title = i18n::translate("No download selected");
    const std::string_view text = i18n::translate("Select a download to see its picture and details here.");
    const auto title_lines = wrap_text_lines(ctx, ui_font_bold(), title, right - left);
    const auto text_lines = wrap_text_lines(ctx, ui_font(), text, right - left);
    const float lines = static_cast<float>(title_lines.size() + text_lines.size());
    const float cx = (left + right) / 2;
    // Centres the block of picture and text in the body, but not above top: 46 from the picture's
    // top to the first line, 15 for a line and 6 between title and text.
    const float y0 = std::max(top, (body.min.y + body.max.y) / 2 - (lines * 15 + 46 + 6) / 2);
    Painter p = f.ui.painter();
    const Stroke s{1.5f, colour(TR::TextMuted)};
    p.rect_stroke(mirror(Rect{{cx - 18, y0 + 1}, {cx + 18, y0 + 29}}), {3}, s);
    p.circle({mirror_x(cx + 7), y0 + 8}, 3, {}, s);
    // The points are mirrored one by one, since a polyline has no rect to mirror.
    const std::array<Vec2, 5> hills{Vec2{mirror_x(cx - 15), y0 + 26}, Vec2{mirror_x(cx - 5), y0 + 17},
                                    Vec2{mirror_x(cx + 3), y0 + 24}, Vec2{mirror_x(cx + 8), y0 + 20},
                                    Vec2{mirror_x(cx + 15), y0 + 26}};
    p.polyline(hills, s);
    float y = y0 + 46;
    for (const auto& line : title_lines) {
        caption_at(f.ui, cx - text_width(ctx, ui_font_bold(), line) / 2, y, line, colour(TR::MenuText));
        y += 15;
    }
    // The title loop left y one line too far and the next loop adds 15 before it paints. With 6 -
    // 15 = -9, the text starts 21 below the last title line.
    y += 6 - 15;
    for (const auto& line : text_lines) {
        y += 15;
        caption_at(f.ui, cx - text_width(ctx, ui_font(), line) / 2, y, line, colour(TR::TextMuted));
    }
    readable(f.ui, "preview-nothing", {{left, y0}, {right, y + 4}},
             std::string(title) + ". " + std::string(text));
    return y + 15;
}

float show_several_selected(LayoutFrame& f, float left, float right, float top,
                            std::span<const model::Item* const> items) {
    Painter p = f.ui.painter();
    // Painted from the back to the front, so the icon without an offset lies on top of the stack.
    for (const float d : {10.0f, 5.0f, 0.0f}) {
        file_icon(f.ui, p, FileIconRequest{std::string()},
                  mirror(Rect{{left + d, top + d}, {left + d + 48, top + d + 48}}));
    }
    const auto n = static_cast<std::uint64_t>(items.size());
    std::uint64_t finished = 0, total = 0, unknown = 0;
    for (const auto* item : items) {
        finished += item->status == S::Complete ? 1 : 0;
        if (item->size)
            total += *item->size;
        else
            ++unknown;
    }
    const std::string title = i18n::plural_text(n, "{n} download selected", "{n} downloads selected");
    float y = top + 16;
    for (const auto& line :
         wrap_text_lines(f.ui.ctx(), ui_font_bold(), title, std::max(right - (left + 72), 20.0f))) {
        caption_at(f.ui, left + 72, y, line, colour(TR::MenuText));
        y += 15;
    }
    const std::string done = i18n::plural_text(finished, "{n} finished", "{n} finished");
    label_with_hover(f.ui, left + 72, y, done, colour(TR::TextMuted), right, "preview-many-complete");
    readable(f.ui, "preview-many", {{left + 72, top}, {right, y + 4}}, title + ", " + done);
    // Starts below whichever is taller, the text or the icon stack, which ends at top + 48 + 10.
    // With a title of one line the stack decides: y1 is top + 72 and the separator lies at top +
    // 64.
    const float y1 = std::max(y, top + 48 + 10) + 14;
    etched_separator(p, left, y1 - 8, right - left);
    std::string value = isolated_size(total);
    // The plural form is chosen by the number of items without a size; {size} is filled in
    // afterwards by format_named.
    if (unknown > 0) {
        value = i18n::format_named(
            i18n::plural_text(unknown, "{size} and {n} of unknown size", "{size} and {n} of unknown size"),
            {{"size", value}});
    }
    static constexpr std::array<std::string_view, 1> kLabel{"Total size:"};
    const RowLayout layout = decide_row_layout(f.ui.ctx(), kLabel, left, right);
    return show_detail_row(f.ui, layout, y1, i18n::translate("Total size:"), value, RowKind::Plain, "total");
}

float show_download_preview(LayoutFrame& f, float left, float right, float top, const model::Item& item) {
    Context& ctx = f.ui.ctx();
    // For an unfinished download this stays at Looking, and picture_area then paints the icon.
    DiskLook look;
    if (item.status == S::Complete) {
        // The disk worker looks again on its own while this stays shown, and wakes the window on a change.
        look = disk_look_for(ctx, item.dest.string());
    }
    const float b = picture_area(f, left, right, top, item, look);
    const auto lines = wrap_file_name(ctx, ui_font_bold(), item.file_name, std::max(right - left, 1.0f));
    float y = b + 14;
    for (const auto& line : lines) {
        caption_at(f.ui, left, y, line, colour(TR::MenuText));
        y += 15;
    }
    // Covers all lines of the name as one area. y is already one line past the last, hence y - 15
    // + 4 for its lower edge.
    const Response name = f.ui.interact(mirror(Rect{{left, b + 3}, {right, y - 15 + 4}}),
                                        Id::of("preview-name"), {true, true, false, true});
    copyable_text(ctx, name, item.file_name);
    (void)menu::copy_menu(f.ui, name.id, item.file_name);
    readable(f.ui, "preview-name-said", {{left, b + 3}, {right, y - 11}}, item.file_name);
    const float t = y;
    label_with_hover(f.ui, left, t, file_type_text(item.file_name), colour(TR::TextMuted), right,
                     "preview-type");
    readable(f.ui, "preview-type-said", {{left, t - 11}, {right, t + 4}}, file_type_text(item.file_name));
    Painter p = f.ui.painter();
    etched_separator(p, left, t + 10, right - left);
    static constexpr std::array<std::string_view, 8> kLabels{
        "Status:", "Size:", "File:", "Save To:", "Address:", "Web page:", "Added:", "Finished:"};
    const RowLayout L = decide_row_layout(ctx, kLabels, left, right);
    const auto tr = [](std::string_view s) { return i18n::translate(s); };
    y = show_detail_row(f.ui, L, t + 20, tr("Status:"), status_value(item),
                        item.status == S::Error ? RowKind::Warning : RowKind::Plain, "status");
    if (const auto fraction = app::progress_fraction(item, item.downloaded);
        fraction && item.status != S::Complete) {
        // The bar lines up with the values when labels and values share a row, and starts at the
        // left edge when they are stacked.
        const float x0 = L.side_by_side ? L.value_x : left;
        paint_progress_bar(p, Rect{{x0, y - 3}, {right, y + 3}}, true, static_cast<float>(*fraction), 0);
        y += 9;
    }
    y = show_detail_row(f.ui, L, y, tr("Size:"), size_value(item), RowKind::Plain, "size");
    if (item.status == S::Complete) {
        const bool bad =
            look.presence == Presence::MovedOrDeleted || look.presence == Presence::FolderUnreachable;
        y = show_detail_row(f.ui, L, y, tr("File:"), tr(presence_text(look.presence)),
                            bad ? RowKind::Warning : RowKind::Plain, "presence");
    }
    y = show_detail_row(f.ui, L, y, tr("Save To:"), item.dest.parent_path().string(), RowKind::Copyable,
                        "folder");
    // A running video's address is the one its transfer fetches now, as the properties window shows it.
    const app::RunFacts run = f.door.progress().run_facts(item.id);
    const std::string address = app::shown_address(item, run);
    y = show_detail_row(f.ui, L, y, tr("Address:"), address, RowKind::Copyable, "address");
    // Left out when it would repeat the address row.
    if (const auto page = app::download_source_text(item, run); page && *page != address) {
        y = show_detail_row(f.ui, L, y, tr("Web page:"), *page, RowKind::Copyable, "page");
    }
    if (item.added)
        y = show_detail_row(f.ui, L, y, tr("Added:"), stored_time_text(*item.added), RowKind::Plain, "added");
    if (item.status == S::Complete && item.finished) {
        y = show_detail_row(f.ui, L, y, tr("Finished:"), stored_time_text(*item.finished), RowKind::Plain,
                            "finished");
    }
    return y - 8;
}

}  // namespace kzo::window
