/*
 * Turns a FontSource into a path and a path into shared, checked font bytes. find_font_file
 * settles the path; read_font_file then hands back a copy still in use elsewhere if the file on
 * disk looks unchanged, or else reads, checks and records it. The state lives in one process-wide
 * Records, where each map or set has its own mutex, so calls may come from several threads.
 */
#include "ui/theme/fonts/font_files.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/runtime/log.hpp"

namespace kzo::ui::fonts {
namespace {

struct Records {
    std::mutex faces_mutex;
    std::map<std::filesystem::path, std::uint32_t> faces;
    std::mutex warned_mutex;
    std::set<std::filesystem::path> warned;
    // Guards no field here: it lets one fontconfig lookup run at a time.
    std::mutex fontconfig_mutex;
    // Fonts still in use somewhere, so the set and the fallback provider share one copy of a file.
    struct Live {
        // Weak, so this map keeps no font in memory. Once the last holder lets go, lock() gives
        // null and the file is read again.
        std::weak_ptr<const FontBlob> bytes;
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
    };
    std::mutex live_mutex;
    std::map<std::filesystem::path, Live> live;
};

// Kept to the end of the process: the "fonts" thread may still read while statics go.
Records& records() {
    static auto* r = new Records;
    return *r;
}

// Loads a configuration for this one lookup and frees it before returning. The file name belongs
// to the font set, so it is copied into `found` before FcFontSetDestroy.
std::optional<FoundFile> ask_fontconfig(const FontSource& source) {
    if (source.family.empty()) return std::nullopt;
    const std::lock_guard lock(records().fontconfig_mutex);
    FcConfig* cfg = FcInitLoadConfigAndFonts();
    if (cfg == nullptr) return std::nullopt;
    const std::string family(source.family), style(source.style);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    FcObjectSet* props = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(cfg, pat, props);
    std::optional<FoundFile> found;
    for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        // The result is not checked: without an index in the pattern, `index` stays 0, the first
        // face.
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        found = FoundFile{reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index)};
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(props);
    FcPatternDestroy(pat);
    FcConfigDestroy(cfg);
    return found;
}

void warn_once(const std::filesystem::path& path, std::string_view message) {
    {
        const std::lock_guard lock(records().warned_mutex);
        // insert reports whether the path is new, so test and record are one step under the lock;
        // the logging happens after it is released.
        if (!records().warned.insert(path).second) return;
    }
    log::warn("ui", message);
}

}  // namespace

std::optional<std::filesystem::path> fonts_folder() {
    const char* dir = std::getenv("KZO_FONTS_DIR");
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    return std::filesystem::path(dir);
}

std::optional<FoundFile> find_font_file(const FontSource& source) {
    std::error_code ec;
    if (auto dir = fonts_folder()) {
        // Only the file name is kept: with KZO_FONTS_DIR=/tmp/f, /usr/share/wine/fonts/tahoma.ttf
        // becomes /tmp/f/tahoma.ttf.
        auto p = *dir / std::filesystem::path(source.path).filename();
        if (std::filesystem::exists(p, ec)) return FoundFile{p, std::nullopt};
        return std::nullopt;
    }
    if (std::filesystem::exists(source.path, ec)) return FoundFile{std::filesystem::path(source.path), {}};
    return ask_fontconfig(source);
}

std::optional<FontBytes> read_bytes(const std::filesystem::path& path) {
    auto bytes = font_bytes_from_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::uint32_t collection_face_index(std::span<const std::byte> bytes) {
    return regular_face_index(bytes);
}

namespace {

std::optional<FontBytes> live_copy(const std::filesystem::path& path) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const std::lock_guard lock(records().live_mutex);
    auto it = records().live.find(path);
    // A file replaced under the same path differs in time or size and counts as not held, so the
    // caller reads it afresh.
    if (it == records().live.end() || it->second.written != written || it->second.size != size)
        return std::nullopt;
    if (auto bytes = it->second.bytes.lock()) return bytes;
    return std::nullopt;
}

void keep_live(const std::filesystem::path& path, const FontBytes& bytes) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    // Without a time there is nothing to compare later, so no entry is made; the caller still has
    // its bytes.
    if (ec) return;
    const std::lock_guard lock(records().live_mutex);
    records().live[path] = Records::Live{bytes, written, bytes->size()};
}

}  // namespace

std::optional<FontBytes> read_font_file(const std::filesystem::path& path) {
    // Skipping the check and the face record is sound here: keep_live runs only below, after both
    // were done for this path.
    if (auto shared = live_copy(path)) return shared;
    auto bytes = read_bytes(path);
    if (!bytes) return std::nullopt;
    const std::uint32_t face = collection_face_index(**bytes);
    if (!font_drawable(**bytes, face)) {
        warn_once(path, "fonts: " + path.string() + " is not a TrueType or OpenType font, passed over");
        return std::nullopt;
    }
    remember_face_index(path, face);
    keep_live(path, *bytes);
    return bytes;
}

void remember_face_index(const std::filesystem::path& path, std::uint32_t face) {
    const std::lock_guard lock(records().faces_mutex);
    records().faces[path] = face;
}

std::optional<std::uint32_t> remembered_face_index(const std::filesystem::path& path) {
    const std::lock_guard lock(records().faces_mutex);
    auto it = records().faces.find(path);
    if (it == records().faces.end()) return std::nullopt;
    return it->second;
}

}  // namespace kzo::ui::fonts
