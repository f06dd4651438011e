/*
 * Builds the font data and family lists for a language, and holds the user's chosen font.
 * build_font_definitions passes one Build through a fixed chain: toolkit defaults, interface font
 * in front, dialog families, chosen font, fallbacks, then removal of entries that can't be used.
 * Each step reads the lists left by those before it, so their order matters. The choice is
 * process-wide behind a mutex, with a counter that rises at each set_chosen_font; the script table
 * is made once and decides which fallbacks a language gets.
 */
#include "ui/theme/fonts/font_set.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/runtime/log.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::ui::fonts {
namespace {

constexpr std::string_view kNoto = "/usr/share/fonts/truetype/noto/";
constexpr FontSource kSegoeUi{"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "Noto Sans"};
constexpr FontSource kTahoma{"/usr/share/wine/fonts/tahoma.ttf", "Tahoma"};
constexpr FontSource kTahomaBold{"/usr/share/wine/fonts/tahomabd.ttf", "Tahoma", "Bold"};
constexpr FontSource kArialBold{"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                                "Liberation Sans", "Bold"};
constexpr FontSource kSymbols{"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
                              "Noto Sans Symbols 2"};
constexpr std::string_view kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr std::string_view kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::string_view kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

const Family kProportional{Family::Proportional, {}};
const Family kMonospace{Family::Monospace, {}};

Family named(std::string name) {
    return Family{Family::Named, std::move(name)};
}

// The family is given twice: once as the question for fontconfig, once as face_family, which picks
// the face inside the collection when the file is found by path and no index comes with it.
FontSource cjk(std::string_view family) {
    return FontSource{kCjk, family, "Regular", family};
}

// One Noto file per script; its fontconfig family is the file's own.
ScriptRow noto_row(std::string_view name, std::string_view file, std::string_view family,
                   std::vector<std::string_view> languages) {
    // The table lives for the process, so the joined paths are kept in it too.
    static std::mutex mutex;
    // FontSource holds only a view of its path. Each string has its own allocation, so the views
    // stay valid when the vector grows and moves its pointers.
    static std::vector<std::unique_ptr<std::string>> paths;
    const std::lock_guard lock(mutex);
    paths.push_back(std::make_unique<std::string>(std::string(kNoto) + std::string(file)));
    return ScriptRow{name, {FontSource{*paths.back(), family}}, std::move(languages)};
}

// `path` and `bytes` change together under the mutex. `generation` is atomic, so it can be read
// without taking the lock.
struct Choice {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
    FontBytes bytes;
    std::atomic<std::uint64_t> generation{0};
};

Choice& choice() {
    // Process-wide: the font choice is one for every window, kept to the process's end.
    static auto* c = new Choice;
    return *c;
}

// Reads within one build share their bytes: the four CJK rows are one file.
class Reader {
  public:
    struct Read {
        FontBytes bytes;
        std::uint32_t face = 0;
        std::filesystem::path path;
    };
    std::optional<Read> read(const FontSource& source) {
        auto found = find_font_file(source);
        if (!found) return std::nullopt;
        auto it = cache_.find(found->path);
        // A failed read is cached too, as an empty optional, so a bad file is tried once per
        // Reader however many rows name it.
        if (it == cache_.end()) it = cache_.emplace(found->path, read_font_file(found->path)).first;
        if (!it->second) return std::nullopt;
        std::uint32_t face = collection_face_index(**it->second);
        // The face is chosen in this order: fontconfig's index, the face named by the source, the
        // collection's regular face. A name that isn't in the file leaves the regular face in
        // place.
        if (found->face) {
            face = *found->face;
        } else if (!source.face_family.empty()) {
            face = face_named(**it->second, source.face_family).value_or(face);
        }
        return Read{*it->second, face, found->path};
    }

  private:
    std::map<std::filesystem::path, std::optional<FontBytes>> cache_;
};

std::string joined_names(const ScriptRow& row) {
    std::string out;
    for (const auto& f : row.files) {
        if (!out.empty()) out += ", ";
        out += std::filesystem::path(f.path).filename().string();
    }
    return out;
}

// Returns the first source that reads. A row with a sample must also map each of its characters,
// so a Chinese font lacking one of them is passed over and the next file is tried. Rows without a
// sample log nothing here, found or not.
std::optional<FontData> load_row(const ScriptRow& row, Reader& reader) {
    for (const auto& source : row.files) {
        auto read = reader.read(source);
        if (!read) continue;
        if (row.sample.empty()) return FontData{read->bytes, read->face};
        if (!face_maps_all(*read->bytes, read->face, row.sample)) continue;
        log::info(kFontsLog, "fonts: " + std::string(row.label) + " from " + read->path.filename().string() +
                                 " face " + std::to_string(read->face));
        return FontData{read->bytes, read->face};
    }
    if (!row.sample.empty()) {
        // Used for the message only: KZO_FONTS_DIR when set, else the first file's folder, such as
        // /usr/share/fonts/opentype/noto for the Chinese rows. front() needs a row with at least
        // one file, as the table's rows have.
        const auto folder =
            fonts_folder().value_or(std::filesystem::path(row.files.front().path).parent_path());
        log::warn(kFontsLog, "fonts: no " + std::string(row.label) + " font with its characters in " +
                                 folder.string() + " (looked for " + joined_names(row) +
                                 "): its text comes from other fonts, or shows as boxes");
    }
    return std::nullopt;
}

// Takes face 0 and doesn't check that the bytes are a font; in a full build, prune does that at
// the end.
std::optional<FontData> read_default(std::string_view path) {
    auto bytes = read_bytes(std::filesystem::path(path));
    if (!bytes) return std::nullopt;
    return FontData{*bytes, 0};
}

void add_unique(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// Made on the first call and constant afterwards, so callers may keep views and references into
// it. Row order is also the order in which script fonts join the fallbacks.
const std::vector<ScriptRow>& script_font_table() {
    static const std::vector<ScriptRow> table = [] {
        std::vector<ScriptRow> t{
            {"han-sc",
             {cjk("Noto Sans CJK SC")},
             {"zh-hans"},
             "载链浏览动设选项这们时为发开关",
             "Chinese (Simplified)"},
            {"han-tc",
             {cjk("Noto Sans CJK TC")},
             {"zh-hant"},
             "載鏈瀏覽動設選項這們時為發開關",
             "Chinese (Traditional)"},
            {"japanese", {cjk("Noto Sans CJK JP")}, {"ja"}},
            {"hangul", {cjk("Noto Sans CJK KR")}, {"ko"}},
        };
        const std::pair<std::string_view, std::vector<std::string_view>> scripts[] = {
            {"Devanagari", {"hi", "kok", "mr", "ne"}},
            {"Bengali", {"as", "bn"}},
            {"Gujarati", {"gu"}},
            {"Gurmukhi", {"pa"}},
            {"Oriya", {"or"}},
            {"Tamil", {"ta"}},
            {"Telugu", {"te"}},
            {"Kannada", {"kn"}},
            {"Malayalam", {"ml"}},
            {"Sinhala", {"si"}},
            {"Thai", {"th"}},
            {"Lao", {"lo"}},
            {"Khmer", {"km"}},
            {"Ethiopic", {"am"}},
            {"Cherokee", {"chr"}},
            {"Arabic", {"ar", "fa", "ps", "sd", "ug", "ur"}},
            {"Hebrew", {"he", "yi"}},
            {"Armenian", {"hy"}},
            {"Georgian", {"ka"}},
        };
        // Kept with the table, which lives for the process.
        static std::vector<std::unique_ptr<std::string>> names;
        for (const auto& [script, languages] : scripts) {
            std::string lower;
            for (char c : script) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(std::make_unique<std::string>(lower));
            names.push_back(std::make_unique<std::string>("NotoSans" + std::string(script) + "-Regular.ttf"));
            names.push_back(std::make_unique<std::string>("Noto Sans " + std::string(script)));
            // Counted after the three pushes, so n-3, n-2 and n-1 are this script's strings: for
            // Thai, "thai", "NotoSansThai-Regular.ttf" and "Noto Sans Thai".
            const auto n = names.size();
            t.push_back(noto_row(*names[n - 3], *names[n - 2], *names[n - 1], languages));
        }
        return t;
    }();
    return table;
}

// The language code must match exactly: "zh-hans" gives only "han-sc", "mr" gives "devanagari",
// and "en" gives an empty list. load_fonts compares two such lists to see whether a new set is
// needed.
std::vector<std::string_view> script_rows_for_language(std::string_view language, bool all_scripts) {
    std::vector<std::string_view> out;
    for (const auto& row : script_font_table()) {
        if (all_scripts ||
            std::find(row.languages.begin(), row.languages.end(), language) != row.languages.end())
            out.push_back(row.name);
    }
    return out;
}

// Uses a Reader of its own, so nothing is cached between calls; bytes still in use elsewhere are
// shared through read_font_file.
std::optional<FontData> load_script_font(const ScriptRow& row) {
    Reader reader;
    return load_row(row, reader);
}

FontDefinitions toolkit_default_fonts() {
    FontDefinitions defs;
    if (auto sans = read_default(kDejaVu)) {
        defs.data["dejavu-sans"] = *sans;
        defs.families[kProportional] = {"dejavu-sans"};
        defs.families[kMonospace] = {"dejavu-sans"};
    }
    if (auto mono = read_default(kDejaVuMono)) {
        defs.data["dejavu-sans-mono"] = *mono;
        // When DejaVu Sans is missing, operator[] makes an empty list first, so the insertion
        // works either way and the mono face leads.
        defs.families[kMonospace].insert(defs.families[kMonospace].begin(), "dejavu-sans-mono");
    }
    return defs;
}

namespace {

// The working state of one build. `defs` starts from the toolkit fonts, and the one Reader serves
// all steps, so a file named by several of them is read once.
struct Build {
    FontDefinitions defs = toolkit_default_fonts();
    std::optional<FontData> chosen, segoe;
    std::vector<std::string> fallbacks;
    Reader reader;
};

// Steps 2 to 7: the chosen font or Noto Sans leads both lists; the proportional list as it then stands.
std::vector<std::string> lead_with_ui_font(Build& b) {
    {
        Choice& c = choice();
        const std::lock_guard lock(c.mutex);
        // The bytes are taken under the lock, so a choice changed during the build can't mix two
        // fonts in one set.
        if (c.path && c.bytes) b.chosen = FontData{c.bytes, collection_face_index(*c.bytes)};
    }
    if (auto read = b.reader.read(kSegoeUi)) b.segoe = FontData{read->bytes, read->face};
    if (b.chosen || b.segoe) {
        // The name "segoe-ui" stands for the chosen font when there is one. Noto Sans is then
        // reached only through "system-ui" and "segoe-ui-fallback".
        b.defs.data["segoe-ui"] = b.chosen ? *b.chosen : *b.segoe;
        for (const Family& f : {kProportional, kMonospace}) {
            auto& list = b.defs.families[f];
            list.insert(list.begin(), "segoe-ui");
        }
    }
    if (b.segoe) b.defs.data["system-ui"] = *b.segoe;
    // The contains test keeps operator[] from adding an empty family when no font was found. The
    // list is returned as a copy, without the fallbacks added later.
    return b.defs.families.contains(kProportional) ? b.defs.families[kProportional]
                                                   : std::vector<std::string>{};
}

// Steps 8 and 9.
void dialog_families(Build& b, const std::vector<std::string>& proportional) {
    const std::pair<std::string, const FontSource*> dialog[] = {
        {"tahoma", &kTahoma}, {"tahoma-bold", &kTahomaBold}, {"arial-bold", &kArialBold}};
    for (const auto& [name, source] : dialog) {
        if (auto read = b.reader.read(*source)) {
            b.defs.data[name] = FontData{read->bytes, read->face};
            b.defs.families[named(name)] = {name};
        } else {
            // A missing dialog font borrows the proportional list, for example "segoe-ui",
            // "dejavu-sans", so the family name still exists and draws.
            b.defs.families[named(name)] = proportional;
        }
    }
    // Noto Sans comes first even when the user chose a font: the list is then "system-ui",
    // "segoe-ui", "dejavu-sans".
    auto& system = b.defs.families[named("system-ui")];
    system.clear();
    if (b.segoe) system.push_back("system-ui");
    for (const auto& n : b.defs.families[kProportional])
        if (n != "system-ui") system.push_back(n);
}

// Step 10: a chosen font leads every family but the bold ones and "system-ui".
void chosen_leads(Build& b) {
    if (!b.chosen) return;
    for (auto& [family, list] : b.defs.families) {
        if (family.kind == Family::Named &&
            (family.name == "system-ui" || family.name == "arial-bold" || family.name == "tahoma-bold"))
            continue;
        // Erased before it is put in front, so the name isn't listed twice: {"tahoma"} becomes
        // {"segoe-ui", "tahoma"}, while a list already led by "segoe-ui" stays as it was.
        std::erase(list, std::string("segoe-ui"));
        list.insert(list.begin(), "segoe-ui");
    }
}

// Steps 11 and 12.
void add_fallbacks(Build& b, std::string_view language, bool all_scripts) {
    if (b.segoe) {
        // The same Noto Sans bytes under a second name, so it can back up lists in which
        // "segoe-ui" is the chosen font.
        b.defs.data["segoe-ui-fallback"] = *b.segoe;
        b.fallbacks.push_back("segoe-ui-fallback");
    }
    const auto rows = script_rows_for_language(language, all_scripts);
    for (const auto& row : script_font_table()) {
        if (std::find(rows.begin(), rows.end(), row.name) == rows.end()) continue;
        // A row whose font can't be loaded adds neither data nor a name; the build goes on without
        // it.
        if (auto font = load_row(row, b.reader)) {
            b.defs.data[std::string(row.name)] = *font;
            b.fallbacks.emplace_back(row.name);
        }
    }
    if (auto read = b.reader.read(kSymbols)) {
        b.defs.data["symbols-0"] = FontData{read->bytes, read->face};
        b.fallbacks.push_back("symbols-0");
    }
    // Last, the toolkit's own face: arrows and other signs the dialog fonts lack (a script font may have
    // lent them while every script was loaded) still draw once the set holds no more than the language's.
    if (b.defs.data.contains("dejavu-sans")) b.fallbacks.push_back("dejavu-sans");
    for (auto& [family, list] : b.defs.families) {
        // Without a chosen font, "segoe-ui" is Noto Sans itself, so a list starting with it needs
        // no second copy. {"tahoma"} does get "segoe-ui-fallback", and with a chosen font every
        // list gets it.
        const bool starts_with_ui = !b.chosen && !list.empty() && list.front() == "segoe-ui";
        for (const auto& name : b.fallbacks) {
            if (name == "segoe-ui-fallback" && starts_with_ui) continue;
            add_unique(list, name);
        }
    }
}

// Steps 14 and 15: no entry the toolkit cannot read, no name without an entry.
void prune(FontDefinitions& defs) {
    // erase returns the next entry, so the iterator moves on by hand only when an entry is kept.
    // The names go in a second pass, once it is known which data is left; a list may end up empty.
    for (auto it = defs.data.begin(); it != defs.data.end();) {
        if (it->second.bytes && font_face_usable(*it->second.bytes, it->second.face)) {
            ++it;
            continue;
        }
        log::warn(kFontsLog, "fonts: " + it->first +
                                 " is not a TrueType or OpenType font the toolkit can read, and is left out");
        it = defs.data.erase(it);
    }
    for (auto& [family, list] : defs.families)
        std::erase_if(list, [&](const auto& n) { return !defs.data.contains(n); });
}

}  // namespace

// The proportional list is captured before chosen_leads and add_fallbacks change the families, and
// prune comes last so that it sees every entry. The std::move is needed because a member of a
// local is not moved out by a plain return.
FontDefinitions build_font_definitions(std::string_view language, bool all_scripts) {
    Build b;
    const auto proportional = lead_with_ui_font(b);
    dialog_families(b, proportional);
    chosen_leads(b);
    add_fallbacks(b, language, all_scripts);
    prune(b.defs);
    return std::move(b.defs);
}

void set_chosen_font(std::optional<std::filesystem::path> path, FontBytes bytes) {
    Choice& c = choice();
    {
        const std::lock_guard lock(c.mutex);
        c.path = std::move(path);
        // Tests c.path after the assignment above, since `path` has been moved from. With no path,
        // any bytes passed in are dropped.
        c.bytes = c.path ? std::move(bytes) : FontBytes{};
    }
    // Raised after the new choice is in place, so whoever sees the new number and then asks for
    // the font gets that choice or a later one.
    c.generation.fetch_add(1);
}

std::optional<std::filesystem::path> chosen_font() {
    Choice& c = choice();
    const std::lock_guard lock(c.mutex);
    return c.path;
}

std::uint64_t font_choice_generation() {
    return choice().generation.load();
}

}  // namespace kzo::ui::fonts
