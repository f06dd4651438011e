/*
 * Holds the fixed table of icon ids and turns a flat list of picture files into a lookup by id and
 * size. index_icon_set takes id, format and colouring from each file name alone, whitens
 * one-colour PNGs through whiten_symbolic_png, and settles duplicates by list order. Callers
 * therefore control the result by how they name and order their files, and a file that does not
 * fit is dropped without an error.
 */
#include "ui/theme/icons/icon_set.hpp"

#include <algorithm>

#include "platform/text/text.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui::theme {
namespace {

// The array length is fixed: an extra row fails to compile, but a missing one compiles and leaves
// an empty id at the end. Change kIconIdCount together with the rows.
constexpr std::array<IconIdRow, kIconIdCount> kIds = {{
    {"tb-add-url", "Toolbar: Add URL"},
    {"tb-add-torrent", "Toolbar: Add torrent"},
    {"tb-resume", "Toolbar: Resume"},
    {"tb-stop", "Toolbar: Stop"},
    {"tb-stop-all", "Toolbar: Stop all"},
    {"tb-delete", "Toolbar: Delete"},
    {"tb-delete-completed", "Toolbar: Delete completed"},
    {"tb-options", "Toolbar: Options"},
    {"tb-scheduler", "Toolbar: Scheduler"},
    {"tb-start-queue", "Toolbar: Start queue"},
    {"tb-stop-queue", "Toolbar: Stop queue"},
    {"cat-all", "Categories: All downloads"},
    {"cat-compressed", "Categories: Compressed"},
    {"cat-documents", "Categories: Documents (and General)"},
    {"cat-music", "Categories: Music"},
    {"cat-programs", "Categories: Programs"},
    {"cat-video", "Categories: Video"},
    {"cat-torrents", "Categories: Torrents"},
    {"cat-unfinished", "Categories: Unfinished"},
    {"cat-finished", "Categories: Finished"},
    {"cat-queues", "Categories: Queues"},
    {"cat-folder", "A folder (a category of your own, a torrent's folder)"},
    {"cat-folder-open", "An open folder"},
    {"misc-emblem-ok", "The check badge (Finished, a synchronized queue)"},
    {"misc-up", "Scheduler: Move up"},
    {"misc-down", "Scheduler: Move down"},
    {"misc-remove", "Scheduler: Remove"},
    {"ft-generic", "A file of no known type"},
    {"ft-archive", "Archives (zip, 7z, rar\u2026)"},
    {"ft-audio", "Sound files"},
    {"ft-video", "Video files"},
    {"ft-image", "Pictures and drawings"},
    {"ft-document", "Documents (doc, odt, epub\u2026)"},
    {"ft-pdf", "PDF documents"},
    {"ft-spreadsheet", "Spreadsheets"},
    {"ft-presentation", "Presentations"},
    {"ft-text", "Plain text"},
    {"ft-code", "Web pages and scripts"},
    {"ft-executable", "Programs and installers"},
    {"ft-disk-image", "Disk images (iso, dmg\u2026)"},
    {"ft-font", "Fonts"},
    {"ft-torrent", "Torrent files"},
    {"st-complete", "Status: complete"},
    {"st-downloading", "Status: downloading"},
    {"st-paused", "Status: paused"},
    {"st-queued", "Status: queued"},
    {"st-error", "Status: failed"},
    {"st-seeding", "Status: seeding"},
    {"st-checking", "Status: checking, joining, extracting or moving a finished download"},
    {"ui-minimize", "Title bar: Minimize"},
    {"ui-maximize", "Title bar: Maximize"},
    {"ui-restore", "Title bar: Restore"},
    {"ui-close", "Title bar: Close"},
    {"ui-to-tray", "Title bar: Hide to the notification area"},
}};

constexpr std::string_view kSymbolic = "-symbolic";

}  // namespace

std::span<const IconIdRow, kIconIdCount> icon_ids() {
    return kIds;
}

bool is_icon_id(std::string_view id) {
    return std::any_of(kIds.begin(), kIds.end(), [&](const IconIdRow& r) { return r.id == id; });
}

// Copies the bytes, so the result does not depend on how long the source span lives.
PictureBytes share_bytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

const IconEntry* IconSet::find(std::string_view id, std::uint32_t size) const {
    // Only the exact size matches; there is no search for a nearby one. The pointer refers into
    // this set, so the caller must keep the set alive while using it.
    const auto it = entries.find(IconKey{std::string(id), size});
    return it == entries.end() ? nullptr : &it->second;
}

IconSet index_icon_set(std::vector<IconFile> files, bool recolour_svgs) {
    IconSet set;
    for (IconFile& file : files) {
        const std::string_view name = file.name;
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos || !file.bytes) continue;
        std::string_view id = name.substr(0, dot);
        // For "tb-stop-symbolic.svg" the stem is "tb-stop-symbolic", and removing the 9-byte
        // ending leaves "tb-stop". A file named just "-symbolic.svg" leaves an empty id, which the
        // table check rejects.
        const bool one_colour = id.size() >= kSymbolic.size() && id.ends_with(kSymbolic);
        if (one_colour) id.remove_suffix(kSymbolic.size());
        if (!is_icon_id(id)) continue;
        const std::string ext = platform::to_ascii_lower(name.substr(dot + 1));
        if (ext != "png" && ext != "svg") continue;
        IconEntry entry;
        entry.is_png = ext == "png";
        entry.symbolic = one_colour || (!entry.is_png && recolour_svgs);
        // Only the bytes are moved out; `id` is a view into file.name, which must stay intact
        // until the key is built.
        entry.bytes = std::move(file.bytes);
        if (entry.is_png && one_colour)
            entry.bytes =
                std::make_shared<const std::vector<std::uint8_t>>(whiten_symbolic_png(*entry.bytes));
        IconKey key{std::string(id), file.size};
        const auto held = set.entries.find(key);
        // Only plain over one-colour is refused. A one-colour picture replaces either kind, and a
        // plain one replaces a plain one.
        if (held != set.entries.end() && held->second.symbolic && !entry.symbolic) continue;
        set.entries.insert_or_assign(std::move(key), std::move(entry));
    }
    return set;
}

std::vector<std::uint8_t> whiten_symbolic_png(std::span<const std::uint8_t> png) {
    auto image = decode_png_rgba(png);
    // Bytes that do not decode are still returned, so the entry keeps its original picture.
    if (!image) return {png.begin(), png.end()};
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        std::uint8_t* p = &image->rgba[i];
        // Near-grey pixels turn white: (200, 210, 220) spans 20 and changes, while (200, 180, 170)
        // spans 30 and keeps its colour. With a braced list std::minmax returns copies, so writing
        // to `p` does not alter `lo` or `hi`.
        const auto [lo, hi] = std::minmax({p[0], p[1], p[2]});
        if (hi - lo < 25) p[0] = p[1] = p[2] = 255;
    }
    auto encoded = encode_png_rgba(*image);
    if (!encoded) return {png.begin(), png.end()};
    return std::move(*encoded);
}

}  // namespace kzo::ui::theme
