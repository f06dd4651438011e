#pragma once
// The languages a window's "every language fits" tests walk.

#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/language_table.hpp"

namespace kzo::window::testing {

// The codes of the languages shipped with a catalogue of their own.
inline std::vector<std::string> translated_languages() {
    std::vector<std::string> out;
    const i18n::LanguageTable& table = i18n::language_table();
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        const i18n::LanguageRecord* record = table.get(lang);
        const std::string code(table.code_of(lang));
        if (code != "en" && code != "pseudo" && record && !record->app_text().empty()) out.push_back(code);
    }
    return out;
}

}  // namespace kzo::window::testing
