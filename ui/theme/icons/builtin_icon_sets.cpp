// The file lists of the six built-in icon sets (see icon_registry.hpp).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ui/assets/embedded.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui::theme {
namespace {
namespace fs = std::filesystem;

// Ids whose pictures are one-colour in the desktop themes (the rest are full-colour file pictures).
bool prefers_symbolic(std::string_view id) {
    // Only adwaita_pictures asks this, to choose between a "-symbolic.svg" file and sized PNGs;
    // Breeze decides from the picture's content instead. The two "cat-" ids named in full are
    // exceptions, since the other category ids are looked up as PNGs.
    return id.starts_with("tb-") || id.starts_with("misc-") || id.starts_with("st-") ||
           id.starts_with("ui-") || id == "cat-queues" || id == "cat-folder-open";
}

// One lookup row for the Adwaita and Breeze sets; `id` must equal an id of icon_ids, because
// desktop_set finds rows by comparing the two.
struct DesktopNames {
    std::string_view id;
    std::string_view names;  // freedesktop icon names, space-separated, the first found wins
};
// An id without a row here, such as "cat-torrents" or "ft-torrent", gets our own drawing in
// desktop_set. The same happens when none of a row's names is installed. Word order within a row
// matters: "tb-add-url" asks for "insert-link" and tries "list-add" only if that gives no picture.
constexpr DesktopNames kDesktopNames[] = {
    {"tb-add-url", "insert-link list-add"},
    {"tb-add-torrent", "document-open"},
    {"tb-resume", "media-playback-start"},
    {"tb-stop", "media-playback-stop"},
    {"tb-stop-all", "process-stop"},
    {"tb-delete", "edit-delete"},
    {"tb-delete-completed", "edit-clear-all"},
    {"tb-options", "preferences-system emblem-system configure"},
    {"tb-scheduler", "alarm chronometer"},
    {"tb-start-queue", "media-skip-forward"},
    {"tb-stop-queue", "media-playback-pause"},
    {"cat-all", "folder"},
    {"cat-compressed", "package-x-generic"},
    {"cat-documents", "x-office-document"},
    {"cat-music", "audio-x-generic"},
    {"cat-programs", "application-x-executable"},
    {"cat-video", "video-x-generic"},
    {"cat-unfinished", "folder-download"},
    {"cat-finished", "folder"},
    {"cat-queues", "view-list"},
    {"cat-folder", "folder"},
    {"cat-folder-open", "folder-open"},
    {"misc-emblem-ok", "emblem-ok emblem-default"},
    {"misc-up", "go-up"},
    {"misc-down", "go-down"},
    {"misc-remove", "list-remove"},
    {"ft-generic", "text-x-generic-template text-x-generic"},
    {"ft-archive", "package-x-generic"},
    {"ft-audio", "audio-x-generic"},
    {"ft-video", "video-x-generic"},
    {"ft-image", "image-x-generic"},
    {"ft-document", "x-office-document"},
    {"ft-pdf", "application-pdf x-office-document"},
    {"ft-spreadsheet", "x-office-spreadsheet"},
    {"ft-presentation", "x-office-presentation"},
    {"ft-text", "text-x-generic"},
    {"ft-code", "text-x-script text-html"},
    {"ft-executable", "application-x-executable"},
    {"ft-disk-image", "media-optical"},
    {"ft-font", "font-x-generic"},
    {"st-complete", "object-select emblem-ok"},
    {"st-downloading", "folder-download download"},
    {"st-paused", "media-playback-pause"},
    {"st-queued", "document-open-recent"},
    {"st-error", "dialog-error"},
    {"st-seeding", "document-send send-to"},
    {"ui-minimize", "window-minimize"},
    {"ui-maximize", "window-maximize"},
    {"ui-restore", "window-restore"},
    {"ui-close", "window-close"},
    {"ui-to-tray", "go-bottom"},
};

// Searched from first to last, so when two context folders hold a file of the same name the
// earlier one supplies the picture.
constexpr std::string_view kContexts[] = {"actions", "places",  "mimetypes",  "status", "devices",
                                          "apps",    "emblems", "categories", "ui",     "legacy"};

// Splits at single spaces: "insert-link list-add" gives "insert-link", then "list-add". The
// results are views into `text`, so the text must outlive them; desktop_set passes string
// literals, which do.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto space = text.find(' ');
        // With no space left, `space` is npos and substr takes the whole remainder; the next line
        // then empties `text`, which ends the loop.
        out.push_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    return out;
}

// Reads a whole picture file, or returns null when it is missing, larger than 1 MiB, unopenable or
// empty. Callers treat null as "not here" and go on to the next folder or name.
PictureBytes read_picture(const fs::path& file) {
    std::error_code ec;
    // The error_code overloads keep a missing theme from throwing. If file_size fails it returns
    // the largest uintmax_t, so the size comparison rejects that case as well.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > (1u << 20)) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                             std::istreambuf_iterator<char>());
    if (bytes->empty()) return nullptr;
    return bytes;
}

// The first context folder under `base` holding `file`.
PictureBytes find_in_contexts(const fs::path& base, std::string_view sub, const std::string& file) {
    for (std::string_view ctx : kContexts) {
        // The two themes nest their folders differently. Adwaita puts the size first, in `base`,
        // as in "16x16/actions/x.png", and passes an empty `sub`; Breeze puts it last, as in
        // "actions/16/x.svg".
        fs::path p = sub.empty() ? base / ctx / file : base / ctx / sub / file;
        if (auto bytes = read_picture(p)) return bytes;
    }
    return nullptr;
}

// Appends the pictures of one icon name and returns true if it added at least one. Files are
// listed under our id, not the theme's name, because index_icon_set reads the id out of the file
// name.
bool adwaita_pictures(const fs::path& root, std::string_view id, std::string_view name,
                      std::vector<IconFile>& out) {
    const std::string sid(id);
    if (prefers_symbolic(id)) {
        auto svg = find_in_contexts(root / "scalable", "", std::string(name) + "-symbolic.svg");
        if (!svg) return false;
        // A scalable drawing serves both sizes, and the two entries share one byte buffer. The
        // "-symbolic" in the name is what makes index_icon_set mark it one-colour, as these sets
        // do not recolour plain SVGs.
        for (std::uint32_t size : {16u, 24u}) out.push_back({sid + "-symbolic.svg", size, svg});
        return true;
    }
    bool any = false;
    // Each size is looked up separately, and one hit is enough for success. The caller then tries
    // no further names, so the sizes missing under this name stay missing rather than being filled
    // from another icon.
    for (std::uint32_t size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        if (auto png = find_in_contexts(root / dir, "", std::string(name) + ".png")) {
            out.push_back({sid + ".png", size, png});
            any = true;
        }
    }
    return any;
}

// Breeze draws one-colour pictures in its text colour class; those are recoloured.
bool breeze_pictures(const fs::path& root, std::string_view id, std::string_view name,
                     std::vector<IconFile>& out) {
    bool any = false;
    // The first number is our design size and the second the Breeze folder, so our 24 px pictures
    // come from the folder named "22". Nothing is listed for 32 or 48.
    for (auto [size, dir] : {std::pair{16u, "16"}, std::pair{24u, "22"}}) {
        auto svg = find_in_contexts(root, dir, std::string(name) + ".svg");
        if (!svg) continue;
        const std::string_view text(reinterpret_cast<const char*>(svg->data()), svg->size());
        // A plain search of the SVG text for the class name. A hit only changes the listed name,
        // for example from "cat-all.svg" to "cat-all-symbolic.svg", and index_icon_set derives the
        // colouring from that.
        const bool one_colour = text.find("ColorScheme-Text") != std::string_view::npos;
        out.push_back({std::string(id) + (one_colour ? "-symbolic.svg" : ".svg"), size, svg});
        any = true;
    }
    return any;
}

// Copies the embedded drawing into a shared buffer, or returns null when there is none for this
// id.
PictureBytes metro_picture(std::string_view id) {
    auto bytes = assets::find_file(assets::metro_icons(), std::string(id) + ".svg");
    return bytes ? share_bytes(*bytes) : nullptr;
}

// Our drawing in a fixed colour, for the full-colour sets.
PictureBytes tinted_metro_picture(std::string_view id, std::string_view colour) {
    auto bytes = assets::find_file(assets::metro_icons(), std::string(id) + ".svg");
    if (!bytes) return nullptr;
    // Works on a copy, so the embedded drawing keeps its white strokes for the other sets.
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Each "#ffffff" (7 characters) becomes `colour`. The search resumes after the inserted text,
    // so it would still end if the colour itself contained the pattern. The match is exact:
    // "#FFFFFF" or "white" would stay as they are.
    for (std::size_t at = 0; (at = text.find("#ffffff", at)) != std::string::npos; at += colour.size())
        text.replace(at, 7, colour);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Builds the Adwaita or Breeze list in icon_ids order. For each id the theme's names are tried
// first and our drawing is the fallback; any set name other than "adwaita" is handled as Breeze.
std::vector<IconFile> desktop_set(std::string_view set, const fs::path& root) {
    std::vector<IconFile> out;
    for (const IconIdRow& row : icon_ids()) {
        // Skipped before the fallback too, so this id gets neither a theme picture nor our
        // drawing.
        if (row.id == "st-checking") continue;
        bool found = false;
        for (const DesktopNames& d : kDesktopNames) {
            if (d.id != row.id) continue;
            for (std::string_view name : words(d.names)) {
                found = set == "adwaita" ? adwaita_pictures(root / "Adwaita", row.id, name, out)
                                         : breeze_pictures(root / "breeze", row.id, name, out);
                // The first name that adds any picture wins. For "ft-pdf", "x-office-document" is
                // tried only when "application-pdf" was found at no size.
                if (found) break;
            }
        }
        if (found) continue;
        // Listed as "-symbolic" because these sets do not recolour plain SVGs; under a plain name
        // the drawing would keep its own fixed colour. Both sizes share the same bytes.
        if (auto stand_in = metro_picture(row.id))
            for (std::uint32_t size : {16u, 24u})
                out.push_back({std::string(row.id) + "-symbolic.svg", size, stand_in});
    }
    return out;
}

// One lookup row for the set shared by "luna", "aero" and "aqua". Unlike the desktop table it
// holds a single name, with no alternatives.
struct TangoName {
    std::string_view id;
    std::string_view name;  // empty: our drawing stands in
};
// tango_set walks this table rather than icon_ids, so an id without a row gets no picture at all.
// To use our drawing for an id, give it a row with an empty name; leaving the row out drops the
// id.
constexpr TangoName kTangoNames[] = {
    {"tb-add-url", "list-add"},
    {"tb-add-torrent", ""},
    {"tb-resume", "media-playback-start"},
    {"tb-stop", "media-playback-stop"},
    {"tb-stop-all", "process-stop"},
    {"tb-delete", "edit-delete"},
    {"tb-delete-completed", "edit-clear"},
    {"tb-options", "preferences-system"},
    {"tb-scheduler", "x-office-calendar"},
    {"tb-start-queue", "media-seek-forward"},
    {"tb-stop-queue", "media-playback-pause"},
    {"cat-all", "folder"},
    {"cat-compressed", "package-x-generic"},
    {"cat-documents", "x-office-document"},
    {"cat-music", "audio-x-generic"},
    {"cat-programs", "application-x-executable"},
    {"cat-video", "video-x-generic"},
    {"cat-torrents", ""},
    {"cat-unfinished", "folder-drag-accept"},
    {"cat-finished", "folder-saved-search"},
    {"cat-queues", "mail-send-receive"},
    {"cat-folder", "folder"},
    {"cat-folder-open", "folder-open"},
    {"misc-emblem-ok", ""},
    {"misc-up", "go-up"},
    {"misc-down", "go-down"},
    {"misc-remove", "list-remove"},
    {"ft-generic", "text-x-generic-template"},
    {"ft-archive", "package-x-generic"},
    {"ft-audio", "audio-x-generic"},
    {"ft-video", "video-x-generic"},
    {"ft-image", "image-x-generic"},
    {"ft-document", "x-office-document"},
    {"ft-pdf", "x-office-document"},
    {"ft-spreadsheet", "x-office-spreadsheet"},
    {"ft-presentation", "x-office-presentation"},
    {"ft-text", "text-x-generic"},
    {"ft-code", "text-x-script"},
    {"ft-executable", "application-x-executable"},
    {"ft-disk-image", "media-optical"},
    {"ft-font", "font-x-generic"},
    {"ft-torrent", ""},
    {"st-complete", ""},
    {"st-downloading", "network-receive"},
    {"st-paused", "media-playback-pause"},
    {"st-queued", "appointment-new"},
    {"st-error", "dialog-error"},
    {"st-seeding", "network-transmit"},
    {"ui-to-tray", "go-bottom"},
};

// Tango's own sizes as PNG, its scalable drawing at 48.
std::vector<IconFile> tango_set() {
    std::vector<IconFile> out;
    const auto files = assets::tango_icons();
    for (const TangoName& t : kTangoNames) {
        const std::string id(t.id);
        if (t.name.empty()) {
            // The colour is written into the SVG and the name stays plain, so the drawing counts
            // as full-colour and is not tinted later. If no drawing exists the entries carry null
            // bytes, which index_icon_set skips.
            auto drawing = tinted_metro_picture(t.id, "#3465a4");
            for (std::uint32_t size : kIconSizes) out.push_back({id + ".svg", size, drawing});
            continue;
        }
        // The embedded paths begin with the bare size, as in "16/folder.png". A size without a PNG
        // is left out, and our drawing does not fill the gap.
        for (std::uint32_t size : {16u, 24u, 32u})
            if (auto png =
                    assets::find_file(files, std::to_string(size) + "/" + std::string(t.name) + ".png"))
                out.push_back({id + ".png", size, share_bytes(*png)});
        if (auto svg = assets::find_file(files, "scalable/" + std::string(t.name) + ".svg"))
            out.push_back({id + ".svg", 48, share_bytes(*svg)});
    }
    return out;
}

// Our drawing as a one-colour PNG of `size` px (white strokes, straight alpha).
PictureBytes rasterised(const PictureBytes& svg, std::uint32_t size) {
    const int side = static_cast<int>(size);
    auto image = rasterise_svg(*svg, side, side);
    if (!image) return nullptr;
    // Each colour channel is divided by alpha below, turning colour already multiplied by alpha
    // into the straight form the PNG encoder is given.
    StraightImage straight{side, side, std::move(image->rgba)};
    // Adding a / 2 rounds to nearest: a channel of 64 at alpha 128 gives (16320 + 64) / 128 = 128.
    // Alpha 0 is skipped to avoid dividing by zero, and 255 because nothing would change. The cap
    // at 255 keeps a channel larger than its alpha from wrapping in the byte.
    for (std::size_t i = 0; i + 3 < straight.rgba.size(); i += 4)
        if (const unsigned a = straight.rgba[i + 3]; a > 0 && a < 255)
            for (int c = 0; c < 3; ++c)
                straight.rgba[i + c] =
                    static_cast<std::uint8_t>(std::min(255u, (straight.rgba[i + c] * 255u + a / 2) / a));
    auto png = encode_png_rgba(straight);
    return png ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)) : nullptr;
}

// The SVGs keep plain names here because the registry indexes this set with `recolour_svgs` true,
// which makes them one-colour anyway. An id without a drawing is left out.
std::vector<IconFile> metro_set() {
    std::vector<IconFile> out;
    for (const IconIdRow& row : icon_ids()) {
        auto drawing = metro_picture(row.id);
        if (!drawing) continue;
        // A PNG is one-colour only when its name says so, hence the "-symbolic" name. A size that
        // fails to rasterise is dropped without affecting the others.
        if (row.id == "ui-to-tray") {  // a one-colour PNG at every size, tinted when drawn
            for (std::uint32_t size : kIconSizes)
                if (auto png = rasterised(drawing, size))
                    out.push_back({"ui-to-tray-symbolic.png", size, png});
            continue;
        }
        // These two ids are listed at 16 px only. The break below relies on 24 being the last size
        // in the list.
        const bool small_only = row.id == "tb-start-queue" || row.id == "ft-disk-image";
        for (std::uint32_t size : {16u, 24u}) {
            if (size == 24 && small_only) break;
            out.push_back({std::string(row.id) + ".svg", size, drawing});
        }
    }
    return out;
}

}  // namespace

// `icons_root` matters only to the two desktop sets; the others come from embedded files. The
// three Tango names return equal lists, and an unknown name returns an empty one instead of
// failing.
std::vector<IconFile> builtin_icon_files(std::string_view set, const fs::path& icons_root) {
    if (set == "metro") return metro_set();
    if (set == "adwaita" || set == "breeze") return desktop_set(set, icons_root);
    if (set == "luna" || set == "aero" || set == "aqua") return tango_set();
    return {};
}

}  // namespace kzo::ui::theme
