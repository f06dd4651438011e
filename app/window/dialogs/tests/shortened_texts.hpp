#pragma once
// Texts a window painted shortened with "...", too long for their room: a line per text, empty when none
// is. A caption whose own words end with "..." (a button that opens a window) is whole; the test names
// those:
//
//   EXPECT_EQ(testing::shortened_texts(h, vp, {"Verbindung..."}), "");

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/language_table.hpp"
#include "ui/core/context.hpp"
#include "ui/core/shapes.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

inline std::string shortened_texts(Harness& h, ViewportId vp, const std::set<std::string>& whole) {
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return "no such window\n";
    std::string out;
    for (const Shape& s : shapes->shapes) {
        const auto* t = std::get_if<Shape::Text>(&s.what);
        if (t == nullptr || !t->block) continue;
        const std::string& text = t->block->text;
        if (text.ends_with("...") && !whole.contains(text)) out += text + "\n";
    }
    return out;
}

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
