/*
 * Finds the embedded flag picture for a language code and wraps a copy of its bytes as an SVG
 * image source, cached per thread. Unknown languages and absent flag files give nullopt and are
 * not cached.
 */
#include "app/ui/icons/flags.hpp"

#include <map>
#include <string>

#include "app/ui/assets/embedded.hpp"
#include "i18n/language_names.hpp"

namespace kzo::ui {

std::optional<ImageSource> language_flag(std::string_view language_code) {
    const i18n::LanguageRow* row = i18n::find_language(language_code);
    if (!row) return std::nullopt;
    // Keys view the language row's own code, not the argument, whose text may be gone by the next
    // call.
    thread_local std::map<std::string_view, ImageSource> cache;
    if (auto it = cache.find(row->code); it != cache.end()) return it->second;
    const auto bytes = assets::find_file(assets::language_flags(), row->flag);
    if (!bytes) return std::nullopt;
    ImageSource source{"bytes://flag-" + std::string(row->code) + ".svg",
                       std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())};
    return cache.emplace(row->code, std::move(source)).first->second;
}

}  // namespace kzo::ui
