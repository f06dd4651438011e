#include "ui/icons/file_icons.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/desktop/desktop_icons.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"
#include "ui/assets/embedded.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

constexpr std::array<std::string_view, kBuiltinFileIconCount> kTangoRows = {"application-certificate",
                                                                            "application-x-executable",
                                                                            "audio-x-generic",
                                                                            "computer",
                                                                            "folder",
                                                                            "folder-open",
                                                                            "font-x-generic",
                                                                            "image-x-generic",
                                                                            "media-optical",
                                                                            "network-workgroup",
                                                                            "package-x-generic",
                                                                            "text-html",
                                                                            "text-x-generic",
                                                                            "text-x-script",
                                                                            "video-x-generic",
                                                                            "x-office-address-book",
                                                                            "x-office-calendar",
                                                                            "x-office-document",
                                                                            "x-office-document-template",
                                                                            "x-office-drawing",
                                                                            "x-office-drawing-template",
                                                                            "x-office-presentation",
                                                                            "x-office-presentation-template",
                                                                            "x-office-spreadsheet",
                                                                            "x-office-spreadsheet-template"};

ImageBytes shared_bytes(std::span<const std::uint8_t> b) {
    return std::make_shared<const std::vector<std::uint8_t>>(b.begin(), b.end());
}

// The context travels with the request, so the texture is loaded into, and the repaint asked of,
// the context that was painting when the icon was missed.
struct Request {
    FileIconKey key;
    std::uint32_t size = 0;
    ContextHandle context;
};

// The process-wide cache and the "file icons" thread's queue, under one lock.
struct SystemIcons {
    std::mutex mutex;
    std::condition_variable wake;
    // An entry is Pending from the moment its request is queued, then a texture or Missing.
    // Answered entries are not removed, so an icon is fetched once per key and size.
    std::map<std::pair<FileIconKey, std::uint32_t>, SystemIconEntry> entries;
    std::deque<Request> queue;
    bool started = false;  // the sender: set once the thread runs
    std::optional<std::string> theme;
    bool stopping = false;
    std::thread thread;
    ~SystemIcons() {
        {
            // Set under the mutex so that the thread cannot miss it between testing its condition
            // and sleeping; the join then keeps it from touching destroyed members.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
};
SystemIcons& system_icons() {
    // Process-wide: one cache for every window; its thread is stopped and joined as the program ends.
    static SystemIcons s;
    return s;
}

// Copies the theme name under the lock, then does the slow disk and decoding work without it, so
// painting is not held up. The caller must not hold the mutex, which is taken twice in here.
void serve(Request r) {
    std::optional<std::string> theme;
    {
        std::lock_guard lock(system_icons().mutex);
        theme = system_icons().theme;
    }
    std::optional<Image> pixels;
    try {
        pixels = fetch_system_icon(r.key, r.size, theme);
    } catch (...) {
        pixels.reset();
    }
    SystemIconEntry entry = SystemIconMissing{};
    // Without a picture of exactly the asked width the entry stays Missing, and file_icon goes on
    // painting the Tango picture without asking again.
    if (pixels && pixels->width == static_cast<int>(r.size))
        entry = r.context.load_texture(fmt::format("file-icon-{}-{}", file_icon_key_text(r.key), r.size),
                                       std::move(*pixels));
    {
        std::lock_guard lock(system_icons().mutex);
        system_icons().entries[{r.key, r.size}] = entry;
    }
    // The repaint comes after the entry is stored; the other way round, the new frame could still
    // find Pending and this request would not call for another.
    r.context.request_repaint();
}

void system_icon_thread() {
    platform::set_thread_name("file icons");
    SystemIcons& s = system_icons();
    for (;;) {
        std::unique_lock lock(s.mutex);
        // The condition looks at the queue itself, so a request queued before the thread first
        // waits is not lost. Stopping is tested first and drops what is still queued.
        s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
        if (s.stopping) return;
        Request r = std::move(s.queue.front());
        s.queue.pop_front();
        lock.unlock();
        serve(std::move(r));
    }
}

// Under the cache lock: queues the request, starting the thread when there is none yet.
bool send_request(SystemIcons& s, Request r) {
    if (!s.started) {
        try {
            s.thread = std::thread(system_icon_thread);
            s.started = true;
        } catch (const std::system_error&) {
            return false;  // no sender: the asker forgets its Pending entry and a later frame tries again
        }
    }
    s.queue.push_back(std::move(r));
    s.wake.notify_one();
    return true;
}

float snap(float v, float ppp) {
    return std::round(v * ppp) / ppp;
}

}  // namespace

// Takes the lower-case text after the last dot of the last path part, with both kinds of slash as
// separators: a/Film.MKV gives mkv and x.tar.gz gives gz. A leading dot (.bashrc), a trailing dot,
// or more than 16 characters after the dot count as no extension.
FileIconKey file_icon_key_of_name(std::string_view file_name) {
    const auto slash = file_name.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() || name.size() - dot - 1 > 16)
        return FileIconKey::file({});
    return FileIconKey::file(platform::to_ascii_lower(name.substr(dot + 1)));
}

std::string file_icon_key_text(const FileIconKey& key) {
    switch (key.kind) {
        case FileIconKey::Kind::Folder:
            return "Folder";
        case FileIconKey::Kind::FolderOpen:
            return "FolderOpen";
        case FileIconKey::Kind::File:
            break;
    }
    return key.extension ? fmt::format("File(Some(\"{}\"))", *key.extension) : "File(None)";
}

// pdf and torrent are decided by extension first, because the table has no row that leads to their
// icons. Other keys go through their freedesktop name; one absent from the table, such as
// computer, gives ft-generic.
std::string_view theme_file_icon_id(const FileIconKey& key) {
    if (key.kind == FileIconKey::Kind::File && key.extension == "pdf") return "ft-pdf";
    if (key.kind == FileIconKey::Kind::File && key.extension == "torrent") return "ft-torrent";
    const std::string_view name = freedesktop_icon_name(key);
    static constexpr std::pair<std::string_view, std::string_view> kIds[] = {
        {"folder", "cat-folder"},
        {"folder-open", "cat-folder-open"},
        {"video-x-generic", "ft-video"},
        {"audio-x-generic", "ft-audio"},
        {"image-x-generic", "ft-image"},
        {"x-office-drawing", "ft-image"},
        {"x-office-drawing-template", "ft-image"},
        {"package-x-generic", "ft-archive"},
        {"application-x-executable", "ft-executable"},
        {"media-optical", "ft-disk-image"},
        {"x-office-document", "ft-document"},
        {"x-office-document-template", "ft-document"},
        {"x-office-spreadsheet", "ft-spreadsheet"},
        {"x-office-spreadsheet-template", "ft-spreadsheet"},
        {"x-office-presentation", "ft-presentation"},
        {"x-office-presentation-template", "ft-presentation"},
        {"text-html", "ft-code"},
        {"text-x-script", "ft-code"},
        {"font-x-generic", "ft-font"},
        {"text-x-generic", "ft-text"}};
    for (const auto& [n, id] : kIds)
        if (n == name) return id;
    return "ft-generic";
}

std::string_view builtin_file_icon_name(std::size_t row) {
    return kTangoRows.at(row);
}

// Sizes 16 and 32 take the PNG of that size, others the SVG: folder at 24 gives
// scalable/folder.svg. A name not in the table gets the first row. bytes is null when the embedded
// file is not found.
ImageSource tango_icon_source(std::string_view name, std::uint32_t size) {
    std::string_view row = kTangoRows[0];
    for (std::string_view r : kTangoRows)
        if (r == name) row = r;
    const std::string file =
        size == 16 || size == 32 ? fmt::format("{}/{}.png", size, row) : fmt::format("scalable/{}.svg", row);
    const auto bytes = assets::find_file(assets::tango_icons(), file);
    return {"bytes://kzo/file-icon/tango/" + file, bytes ? shared_bytes(*bytes) : nullptr};
}

std::optional<ImageSource> silk_icon(std::string_view name) {
    const auto bytes = assets::find_file(assets::silk_icons(), name);
    if (!bytes) return std::nullopt;
    return ImageSource{fmt::format("bytes://../assets/icons/silk/{}.png", name), shared_bytes(*bytes)};
}

std::string data_uri(std::string_view mime, std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = fmt::format("data:{};base64,", mime);
    std::size_t i = 0;
    // Three bytes make one 24-bit number, read out from the top as four 6-bit indices: 4D 61 6E
    // gives 19, 22, 5, 46, which is TWFu.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
    }
    // One or two bytes left over are filled up with zero bits and padded to four characters: the
    // single byte 4D gives 19 and 16, so TQ==, while two bytes end in one = sign.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Image> fetch_system_icon(const FileIconKey& key, std::uint32_t size,
                                       const std::optional<std::string>& theme) {
    // Setting KZO_SYSTEM_ICONS to 0 turns the desktop's icons off. A size outside 1 ... 512 gives
    // none before the disk is touched.
    if (platform::env_var("KZO_SYSTEM_ICONS") == "0" || size == 0 || size > 512) return std::nullopt;
    const auto dirs = platform::xdg_data_dirs();
    // The list runs from the names for the extension's MIME type to the general freedesktop name,
    // which is there even when the extension is missing or its type unknown.
    std::vector<std::string> names;
    if (key.kind == FileIconKey::Kind::File && key.extension)
        if (auto mime = platform::mime_type_of_extension(*key.extension, dirs))
            names = platform::mime_icon_names(*mime, dirs);
    names.emplace_back(freedesktop_icon_name(key));
    const auto file = platform::find_desktop_icon(names, static_cast<int>(size),
                                                  theme ? theme : platform::gtk_icon_theme(), dirs);
    if (!file) return std::nullopt;
    std::ifstream in(file->path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto image = decode_image(bytes, static_cast<int>(size), static_cast<int>(size));
    if (!image) return std::nullopt;
    return std::move(*image);
}

// Returns a copy made under the lock. None means that the icon has not been asked for yet; looking
// here does not queue it.
std::optional<SystemIconEntry> system_icon_entry(const FileIconKey& key, std::uint32_t size) {
    SystemIcons& s = system_icons();
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find({key, size});
    if (it == s.entries.end()) return std::nullopt;
    return it->second;
}

// Takes effect for requests served from now on; entries already answered keep their pictures.
void set_system_icon_theme(std::optional<std::string> theme) {
    std::lock_guard lock(system_icons().mutex);
    system_icons().theme = std::move(theme);
}

void file_icon(Ui& ui, Painter& p, const FileIconRequest& request, Rect rect) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    const Rect r{{snap(rect.min.x, ppp), snap(rect.min.y, ppp)},
                 {snap(rect.max.x, ppp), snap(rect.max.y, ppp)}};
    // The width in physical pixels is part of the cache key: 16 points at 1.25 pixels per point
    // ask for a 20 px icon. The upper bound is the largest size fetch_system_icon accepts.
    const auto size = static_cast<std::uint32_t>(std::clamp(std::lround(r.width() * ppp), 1L, 512L));
    const FileIconKey key = std::holds_alternative<std::string>(request.what)
                                ? file_icon_key_of_name(std::get<std::string>(request.what))
                                : std::get<FileIconKey>(request.what);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    if (theme::current_theme().icon_set && paint_theme_icon(ui, p, theme_file_icon_id(key), r, text)) return;
    std::optional<TextureId> texture;
    {
        SystemIcons& s = system_icons();
        std::lock_guard lock(s.mutex);
        const auto it = s.entries.find({key, size});
        if (it == s.entries.end()) {
            // Pending is stored under the same lock as the request is queued, so the next frames
            // find it and do not queue the icon again.
            s.entries.emplace(std::pair{key, size}, SystemIconPending{});
            if (!send_request(s, Request{key, size, ui.ctx().handle()})) s.entries.erase({key, size});
        } else if (const auto* t = std::get_if<TextureId>(&it->second)) {
            texture = *t;
        }
        // Inserting into a map leaves its iterators valid, so it still equals end() after the
        // emplace, and a first ask comes in here like a Pending one.
        if (!texture && (it == s.entries.end() || std::holds_alternative<SystemIconPending>(it->second))) {
            // Borrows the loaded texture of the same key with the nearest size, so that a change
            // of size does not flash the Tango picture: with 16 and 48 loaded, 24 takes 16 (8 away
            // against 24). On a tie the smaller size wins, as the map lists it first.
            long nearest = -1;
            for (const auto& [k, e] : s.entries) {
                const auto* t = std::get_if<TextureId>(&e);
                const long d = std::labs(static_cast<long>(k.second) - static_cast<long>(size));
                if (t && k.first == key && (nearest < 0 || d < nearest)) texture = *t, nearest = d;
            }
        }
    }
    if (texture) return p.image(*texture, r, {{0, 0}, {1, 1}}, kWhite);
    paint_image_source(ui, p, tango_icon_source(freedesktop_icon_name(key), size), r);
}

// Asks for the texture with nearest sampling, so that enlarged pixels keep hard edges. Nothing is
// painted while the image is not ready or when the rectangle rounds to no pixels.
void paint_silk_image(Ui& ui, Painter& p, const ImageSource& source, Rect rect, float opacity) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    const int w = static_cast<int>(std::lround(rect.width() * ppp)),
              h = static_cast<int>(std::lround(rect.height() * ppp));
    if (w <= 0 || h <= 0) return;
    const ImageLookup got =
        ui.ctx().images().get(source.address, source.bytes, w, h, TexParams{.nearest = true});
    if (got.state == ImageState::Ready && got.texture)
        p.image(*got.texture, rect, {{0, 0}, {1, 1}}, kWhite.scaled(opacity));
}

// Dispatches on the kind held in spec. A file type becomes a made-up name, x.pdf for pdf, so that
// file_icon_key_of_name finds the extension; an empty one becomes file, which has no dot and so no
// extension.
void paint_icon(Ui& ui, Painter& p, const IconSpec& spec, Rect rect, float opacity) {
    auto silk = [&](const std::string& name) {
        if (auto source = silk_icon(name)) paint_silk_image(ui, p, *source, rect, opacity);
    };
    if (const auto* f = std::get_if<IconSpec::FileType>(&spec.what)) {
        file_icon(ui, p, {f->extension.empty() ? std::string("file") : "x." + f->extension}, rect);
    } else if (const auto* s = std::get_if<IconSpec::Silk>(&spec.what)) {
        silk(s->name);
    } else if (const auto* t = std::get_if<IconSpec::Themed>(&spec.what)) {
        // An icon the theme cannot paint falls back to its Silk picture; a Silk name that is not
        // embedded paints nothing.
        if (!paint_theme_icon(ui, p, t->id, rect, theme::theme_colour(theme::Role::Text), opacity))
            silk(t->silk);
    } else if (const auto* l = std::get_if<IconSpec::Logo>(&spec.what)) {
        browser_logo(ui, p, l->logo, rect, theme::theme_colour(theme::Role::Text));
    }
}

}  // namespace kzo::ui
