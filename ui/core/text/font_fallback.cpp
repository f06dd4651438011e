/*
 * Asks fontconfig which installed font has a character and loads that font's bytes. A query gives
 * a file and face index; the lookup turns these into font data and remembers it, so characters
 * answered by one face share one set of bytes. Without a usable configuration every query answers
 * none.
 */
#include "ui/core/text/font_fallback.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::ui {

FontconfigFallback::FontconfigFallback(std::optional<std::filesystem::path> config_file) {
    if (config_file) {
        // The configuration is kept only when both parsing and font listing succeed; otherwise it
        // is destroyed here and `config_` stays null, which `query` checks first.
        FcConfig* cfg = FcConfigCreate();
        if (FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(config_file->c_str()), FcTrue) ==
                FcTrue &&
            FcConfigBuildFonts(cfg) == FcTrue) {
            config_ = cfg;
        } else {
            FcConfigDestroy(cfg);
            log::warn("ui", "fonts: the fontconfig file " + config_file->string() +
                                " could not be read; no fallback faces");
        }
    } else {
        config_ = FcInitLoadConfigAndFonts();
    }
}

FontconfigFallback::~FontconfigFallback() {
    if (config_ != nullptr) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

std::optional<FontconfigFallback::Found> FontconfigFallback::query(char32_t cp, const Family& family) {
    if (config_ == nullptr) return std::nullopt;
    auto* cfg = static_cast<FcConfig*>(config_);
    FcPattern* pat = FcPatternCreate();
    FcCharSet* want = FcCharSetCreate();
    FcCharSetAddChar(want, static_cast<FcChar32>(cp));
    FcPatternAddCharSet(pat, FC_CHARSET, want);
    FcPatternAddString(
        pat, FC_FAMILY,
        reinterpret_cast<const FcChar8*>(family.kind == Family::Monospace ? "monospace" : "sans-serif"));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions before a sort: the first applies the configuration's
    // rules, the second fills in properties still unset.
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    // Untrimmed, so fonts that add no new coverage stay in the list. The character set in the
    // pattern is a preference and not a filter, which is why the loop tests each candidate for the
    // character.
    FcFontSet* set = FcFontSort(cfg, pat, FcFalse, nullptr, &result);
    std::optional<Found> found;
    for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            FcCharSetHasChar(has, static_cast<FcChar32>(cp)) != FcTrue)
            continue;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) name = file;
        // The strings belong to the font set, so they are copied into the result before the set is
        // destroyed.
        found = Found{reinterpret_cast<const char*>(file), index, reinterpret_cast<const char*>(name)};
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcCharSetDestroy(want);
    FcPatternDestroy(pat);
    return found;
}

std::filesystem::path FontconfigFallback::file_for(char32_t cp, const Family& family) {
    auto f = query(cp, family);
    return f ? f->file : std::filesystem::path{};
}

std::optional<FontData> FontconfigFallback::find(char32_t cp, const Family& family) {
    auto f = query(cp, family);
    if (!f) return std::nullopt;
    // The index is part of the key because one collection file can hold several faces. Returning
    // the stored data also keeps the same byte pointer, by which `Fonts::load_face` recognises a
    // face it already has.
    const auto key = std::make_pair(f->file, f->index);
    if (auto it = loaded_.find(key); it != loaded_.end()) return it->second;
    auto bytes = font_bytes_from_file(f->file);
    if (!bytes) {
        log::warn("ui", "fonts: the fallback face " + f->file.string() +
                            " could not be read: " + bytes.error().text);
        // A failed read is not stored, so a later call tries the file again.
        return std::nullopt;
    }
    FontData data{std::move(*bytes), static_cast<std::uint32_t>(f->index)};
    loaded_.emplace(key, data);
    return data;
}

FallbackProvider fontconfig_fallback_provider(std::optional<std::filesystem::path> config_file) {
    // The class cannot be copied, so the closure shares it; copies of the closure use the same
    // loaded files.
    auto fc = std::make_shared<FontconfigFallback>(std::move(config_file));
    return [fc](char32_t cp, const Family& family) { return fc->find(cp, family); };
}

}  // namespace kzo::ui
