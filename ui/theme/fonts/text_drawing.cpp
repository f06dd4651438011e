/*
 * Applies the text settings to a context and supplies fonts for characters that need a fallback.
 * An installation is reduced to one number, so repeating it with the same settings costs only a
 * comparison. Fallback goes through two providers: the first maps the character to a script's font
 * files, the second asks fontconfig. Both share one process-wide store of faces; when worker mode
 * is on they queue the slow work, answer none for now, and find the result in the store when asked
 * again.
 */
#include "ui/theme/fonts/text_drawing.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "ui/core/text/font_fallback.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::ui::fonts {
namespace {

// Process-wide: the user's choice, one for every window.
std::atomic<bool> g_smooth{false};
// Process-wide: a window process draws through one Context, and this is the key it was last set up with.
std::atomic<std::uint64_t> g_installed{~std::uint64_t{0}};

// Both ends are included.
struct Range {
    char32_t first, last;
};

struct RangeRow {
    // For a row without files this is also the lookup key in the script font table, so the two
    // names must match, or the script gets no sources. "han" is the exception: it is replaced by
    // the names from han_font_order.
    std::string_view name;
    std::vector<Range> ranges;
    std::vector<std::string> files;  // Noto files; empty: the script font table row of the same name
};

constexpr std::string_view kNoto = "/usr/share/fonts/truetype/noto/";

std::vector<RangeRow> range_rows() {
    // The ranges do not overlap, so a character belongs to one row at most and the order of rows
    // does not affect the result. Keep that when adding a range, because the lookup stops at the
    // first row that holds the character.
    std::vector<RangeRow> rows{
        {"devanagari", {{0x0900, 0x097F}}, {"NotoSansDevanagari-Regular.ttf"}},
        {"bengali", {{0x0980, 0x09FF}}, {"NotoSansBengali-Regular.ttf"}},
        {"gurmukhi", {{0x0A00, 0x0A7F}}, {"NotoSansGurmukhi-Regular.ttf"}},
        {"gujarati", {{0x0A80, 0x0AFF}}, {"NotoSansGujarati-Regular.ttf"}},
        {"oriya", {{0x0B00, 0x0B7F}}, {"NotoSansOriya-Regular.ttf"}},
        {"tamil", {{0x0B80, 0x0BFF}}, {"NotoSansTamil-Regular.ttf"}},
        {"telugu", {{0x0C00, 0x0C7F}}, {"NotoSansTelugu-Regular.ttf"}},
        {"kannada", {{0x0C80, 0x0CFF}}, {"NotoSansKannada-Regular.ttf"}},
        {"malayalam", {{0x0D00, 0x0D7F}}, {"NotoSansMalayalam-Regular.ttf"}},
        {"sinhala", {{0x0D80, 0x0DFF}}, {"NotoSansSinhala-Regular.ttf"}},
        {"ol-chiki", {{0x1C50, 0x1C7F}}, {"NotoSansOlChiki-Regular.ttf"}},
        {"thai", {{0x0E00, 0x0E7F}}, {"NotoSansThai-Regular.ttf"}},
        {"lao", {{0x0E80, 0x0EFF}}, {"NotoSansLao-Regular.ttf"}},
        {"khmer", {{0x1780, 0x17FF}, {0x19E0, 0x19FF}}, {"NotoSansKhmer-Regular.ttf"}},
        {"myanmar", {{0x1000, 0x109F}, {0xA9E0, 0xA9FF}, {0xAA70, 0xAA7F}}, {"NotoSansMyanmar-Regular.ttf"}},
        {"tibetan", {{0x0F00, 0x0FFF}}, {"NotoSerifTibetan-Regular.ttf"}},
        {"ethiopic",
         {{0x1200, 0x139F}, {0x2D80, 0x2DDF}, {0xAB00, 0xAB2F}},
         {"NotoSansEthiopic-Regular.ttf"}},
        {"cherokee", {{0x13A0, 0x13FF}, {0xAB70, 0xABBF}}, {"NotoSansCherokee-Regular.ttf"}},
        {"arabic",
         {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}},
         {"NotoSansArabic-Regular.ttf"}},
        {"hebrew", {{0x0590, 0x05FF}, {0xFB1D, 0xFB4F}}, {"NotoSansHebrew-Regular.ttf"}},
        {"armenian", {{0x0530, 0x058F}}, {"NotoSansArmenian-Regular.ttf"}},
        {"georgian", {{0x10A0, 0x10FF}, {0x2D00, 0x2D2F}}, {"NotoSansGeorgian-Regular.ttf"}},
        {"hangul", {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}}, {}},
        {"japanese", {{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}}, {}},
        {"han",
         {{0x2E80, 0x2FFF},
          {0x3000, 0x303F},
          {0x3100, 0x312F},
          {0x31A0, 0x31BF},
          {0x3200, 0x33FF},
          {0x3400, 0x4DBF},
          {0x4E00, 0x9FFF},
          {0xF900, 0xFAFF},
          {0xFE30, 0xFE4F},
          {0xFF00, 0xFF65},
          {0xFFE0, 0xFFEF},
          {0x20000, 0x3FFFF}},
         {}},
    };
    for (auto& row : rows) {
        for (auto& f : row.files) f = std::string(kNoto) + f;
    }
    return rows;
}

const std::vector<RangeRow>& script_ranges() {
    static const std::vector<RangeRow> rows = range_rows();
    return rows;
}

const ScriptRow* table_row(std::string_view name) {
    for (const auto& row : script_font_table()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Appends to what is already there, so calls in sequence build a preference order. A name the
// table lacks adds nothing.
void add_sources(std::vector<FontSource>& out, std::string_view row_name) {
    if (const ScriptRow* row = table_row(row_name))
        out.insert(out.end(), row->files.begin(), row->files.end());
}

// Multiples of 4, which leave the two lowest bits free for direction and smoothing in the key.
// Languages without a Han variant of their own share 0.
std::uint64_t han_variant(std::string_view language) {
    if (language == "zh-hans") return 4;
    if (language == "zh-hant") return 8;
    if (language == "ja") return 12;
    if (language == "ko") return 16;
    return 0;
}

}  // namespace

void set_smooth_text(bool on) {
    // Only stores the choice; a context takes it up at the next install_text_drawing, where the
    // changed key lets the installation through.
    g_smooth.store(on);
}

bool smooth_text() {
    return g_smooth.load();
}

// The parts cannot run into each other: variant, direction and smoothing add up to at most 16 + 1
// + 2 = 19, well below the 256 that one step of the choice adds. The low byte is therefore never
// 0xFF, so no key equals the initial value of g_installed and the first installation is not
// skipped.
std::uint64_t text_installation_key(std::string_view language, bool rtl, bool smooth, std::uint64_t choice) {
    return han_variant(language) + (rtl ? 1 : 0) + (smooth ? 2 : 0) + 256 * choice;
}

void install_text_drawing(Context& ctx) {
    const std::string_view language = i18n::active_language_code();
    const bool smooth = smooth_text();
    const std::uint64_t key = text_installation_key(language, i18n::active_language_is_right_to_left(),
                                                    smooth, font_choice_generation());
    // The exchange records the new key and yields the old one in a single step. When they are
    // equal, the context is left alone and its fonts are not marked as changed.
    if (g_installed.exchange(key) == key) return;
    ctx.fonts().set_render_mode(smooth ? TextRenderMode::Smooth : TextRenderMode::Classic);
    ctx.set_language(std::string(language));
    ctx.handle().mark_fonts_changed();
}

// Names rows of the script font table, most wanted first. Chinese, Japanese and Korean fonts draw
// many of the same code points in different shapes, so the first usable font decides which shape
// the reader sees. The later names catch characters or files the first one lacks.
std::vector<std::string_view> han_font_order(std::string_view language) {
    if (language == "ja") return {"japanese", "han-sc", "han-tc"};
    if (language == "ko") return {"hangul", "han-sc", "han-tc", "japanese"};
    if (language == "zh-hant") return {"han-tc", "han-sc", "japanese"};
    return {"han-sc", "han-tc", "japanese"};
}

// Finds the row holding the character and lists its sources in order of preference. U+0915 falls
// in 0x0900 to 0x097F and gives the single Devanagari file; U+4E2D falls in the Han row, so with
// "ja" it gives the japanese, han-sc and han-tc sources. A character in no row gives an empty
// list, which leaves it to the fontconfig provider.
std::vector<FontSource> script_fallback_sources(char32_t cp, std::string_view language) {
    for (const auto& row : script_ranges()) {
        const bool holds = std::any_of(row.ranges.begin(), row.ranges.end(),
                                       [cp](const Range& r) { return r.first <= cp && cp <= r.last; });
        if (!holds) continue;
        std::vector<FontSource> out;
        if (row.name == "han") {
            for (auto name : han_font_order(language)) add_sources(out, name);
        } else if (row.files.empty()) {
            add_sources(out, row.name);
        }
        // Rows served by the script font table have no files here, so this adds nothing to them.
        for (const auto& file : row.files) out.push_back(FontSource{file, {}});
        return out;
    }
    return {};
}

namespace {

// Faces read for the provider, by file and face family: absent (not read yet), none (unusable) or the face.
struct ProviderFaces {
    // Guards the map, which both the asking thread and the font worker use. It is held for lookups
    // and inserts, not while a file is read.
    std::mutex mutex;
    std::map<std::string, std::optional<FontData>> faces;
};

ProviderFaces& provider_faces() {
    // Process-wide: font files read once for every window, kept to the process's end.
    static auto* p = new ProviderFaces;
    return *p;
}

// The two levels of optional differ: an empty outer one means the face has not been read yet, an
// empty inner one means it was read and cannot be used. Merging them would make a broken file be
// read again at every request.
std::optional<std::optional<FontData>> known_face(const std::string& key) {
    ProviderFaces& p = provider_faces();
    const std::lock_guard lock(p.mutex);
    auto it = p.faces.find(key);
    if (it == p.faces.end()) return std::nullopt;
    return it->second;
}

std::string code_point(char32_t cp) {
    // Room for "U+", the eight hex digits a 32-bit value can need, and the ending zero. Four
    // digits is the minimum, not the limit: 0x20000 becomes U+20000.
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
    return hex;
}

// `asked`: the character a script list's face is read for (the log names it); none for the system's.
void read_face(const FoundFile& found, const FontSource& source, const std::string& key,
               std::optional<char32_t> asked) {
    // Stays empty if the file cannot be read, and is stored that way, so the failure is remembered
    // and not retried.
    std::optional<FontData> data;
    if (auto bytes = read_font_file(found.path)) {
        // An index that came with the found file wins. Without one, the face carrying the source's
        // family name is taken, and if there is no such name the collection's default index
        // stands.
        std::uint32_t face = found.face.value_or(collection_face_index(**bytes));
        if (!found.face && !source.face_family.empty())
            face = face_named(**bytes, source.face_family).value_or(face);
        data = FontData{*bytes, face, "fallback:" + found.path.filename().string()};
    }
    ProviderFaces& p = provider_faces();
    const std::lock_guard lock(p.mutex);
    // Two threads may read the same file at once, since the lock is taken only afterwards. The
    // later result is dropped and not logged.
    const bool first = p.faces.emplace(key, data).second;  // the first reader wins
    if (first && data && asked)
        log::info(kFontsLog, "fonts: " + found.path.string() + " face " + std::to_string(data->face) +
                                 " loaded on demand (" + code_point(*asked) + ")");
}

// Returns the stored face, or gets it read. In worker mode an empty result can mean that the read
// is only queued, so the caller must ask again later; otherwise the read happens within this call.
std::optional<FontData> provider_face_of(const FoundFile& found, const std::string& face_family,
                                         std::optional<char32_t> asked = std::nullopt) {
    // script_list_still_reading builds the same key by hand; change both together, or it would
    // take faces already read for unread ones.
    const std::string key = found.path.string() + "#" + face_family;
    if (auto known = known_face(key)) return *known;
    // Captures copies, because on the worker the job can run after this call has returned.
    auto job = [found, face_family, key, asked] {
        read_face(found, FontSource{{}, {}, {}, face_family}, key, asked);
    };
    if (fonts_worker_mode()) {
        queue_font_job("face " + key, job);
        return std::nullopt;
    }
    job();
    // Looks in the store instead of using the job's own result, so a thread that lost the race
    // still gets the face that was kept.
    return known_face(key).value_or(std::nullopt);
}

std::optional<FontData> provider_face(const FontSource& source, char32_t asked) {
    auto found = find_font_file(source);
    if (!found) return std::nullopt;
    return provider_face_of(*found, std::string(source.face_family), asked);
}

}  // namespace

FallbackProvider script_fallback_provider() {
    return [](char32_t cp, const Family&) -> std::optional<FontData> {
        // A source whose file is absent, unusable or still waiting to be read is passed over for
        // the next one. The language is looked up at each call, so the Han order follows a change
        // without building a new provider.
        for (const auto& source : script_fallback_sources(cp, i18n::active_language_code())) {
            if (auto data = provider_face(source, cp)) return data;
        }
        return std::nullopt;
    };
}

namespace {

// fontconfig's answers the worker found, by character and family kind: absent (not asked yet), none (no
// installed font has it) or the file and face.
struct SystemMatches {
    std::mutex mutex;
    std::map<std::string, std::optional<FontconfigFallback::Found>> found;
};

SystemMatches& system_matches() {
    // Process-wide, like the faces read: each character is asked of fontconfig once per family kind.
    static auto* m = new SystemMatches;
    return *m;
}

// Only monospace or not enters the key, so proportional and named families share an answer: U+4E2D
// gives "system U+4E2D false" for both.
std::string system_job_key(char32_t cp, const Family& family) {
    return "system " + code_point(cp) + (family.kind == Family::Monospace ? " true" : " false");
}

// Asks fontconfig for the character; the worker keeps the answer, a font or none.
std::optional<FontconfigFallback::Found> look_up_system_font(FontconfigFallback& fc, char32_t cp,
                                                             const Family& family) {
    const auto began = std::chrono::steady_clock::now();
    std::optional<FontconfigFallback::Found> found = fc.query(cp, family);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    if (found)
        log::info(kFontsLog, "fonts: " + code_point(cp) + " from the system's " + found->family + " (" +
                                 std::to_string(ms) + " ms)");
    else
        log::info(kFontsLog, "fonts: no font on this system has " + code_point(cp));
    return found;
}

void keep_system_answer(const std::string& key, std::optional<FontconfigFallback::Found> found) {
    SystemMatches& m = system_matches();
    const std::lock_guard lock(m.mutex);
    // A none is stored too, which keeps a character that no installed font has from being asked
    // again.
    m.found.insert_or_assign(key, std::move(found));
}

// Two levels as in known_face: an empty outer optional means fontconfig has not answered yet, an
// empty inner one that it found no font.
std::optional<std::optional<FontconfigFallback::Found>> kept_system_answer(const std::string& key) {
    SystemMatches& m = system_matches();
    const std::lock_guard lock(m.mutex);
    if (auto it = m.found.find(key); it != m.found.end()) return it->second;
    return std::nullopt;
}

// A script list still to read a file of its own for the character: the character is the list's, so the
// system is not asked for it while that read is waiting.
bool script_list_still_reading(char32_t cp) {
    for (const auto& source : script_fallback_sources(cp, i18n::active_language_code())) {
        auto found = find_font_file(source);
        if (!found) continue;
        auto known = known_face(found->path.string() + "#" + std::string(source.face_family));
        // The first installed source not yet read means waiting. An unusable one is passed over,
        // while a loaded one ends the search, because the list has then delivered its font.
        if (!known) return true;
        if (*known) return false;
    }
    return false;
}

std::optional<FontData> face_of_answer(const std::optional<FontconfigFallback::Found>& answer) {
    if (!answer) return std::nullopt;
    // fontconfig has already named the face by index, so no family is passed to choose by.
    return provider_face_of(FoundFile{answer->file, static_cast<std::uint32_t>(answer->index)}, {});
}

// fontconfig's best match. Before the first frame the asking thread asks fontconfig itself, every time;
// after it fontconfig is asked on the worker, once a character, and the face follows once the worker has
// read its file (each answer comes after a repaint).
FallbackProvider fontconfig_provider() {
    // Shared by the provider and its queued jobs, so it lives until the last of them is done.
    auto fc = std::make_shared<FontconfigFallback>();
    return [fc](char32_t cp, const Family& family) -> std::optional<FontData> {
        if (!fonts_worker_mode()) return face_of_answer(look_up_system_font(*fc, cp, family));
        const std::string key = system_job_key(cp, family);
        if (auto known = kept_system_answer(key)) return face_of_answer(*known);
        // Nothing is queued or stored here, so a later request for the character decides afresh
        // once the list's file has been read.
        if (script_list_still_reading(cp)) return std::nullopt;
        queue_font_job(
            key, [fc, cp, family, key] { keep_system_answer(key, look_up_system_font(*fc, cp, family)); });
        return std::nullopt;
    };
}

}  // namespace

const std::vector<FallbackProvider>& system_font_providers() {
    // The order is the priority: the script lists come before fontconfig, which is why the second
    // provider holds back while a list is still reading.
    static const std::vector<FallbackProvider> providers{script_fallback_provider(), fontconfig_provider()};
    return providers;
}

}  // namespace kzo::ui::fonts
