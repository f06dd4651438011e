// Every text the main window asks the catalogue for has a row in each shipped language: drawn with every
// kind of download, its tree open and each of its menus opened, no caption falls back to English there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "app/window/main/tests/main_fixture.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"

namespace kzo::ui {
namespace {

using main_testing::MainHarness;

TEST(WindowCatalogue, EveryCaptionTheMainWindowAsksForHasARowInEachLanguage) {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> asked;
    i18n::watch_translations([&](std::string_view context, std::string_view text) {
        const std::lock_guard lock(mutex);
        asked.emplace(context, text);
    });
    std::set<std::string> data;
    {
        MainHarness m;
        m.with_items(main_testing::every_state());
        m.window.layout.branches = {true, true, true, true};
        m.settle();
        // Each menu of the bar opened in turn, from the first to the last.
        m.h.key_down(Key::Alt, {.alt = true})
            .mods_changed({.alt = true})
            .key_up(Key::Alt, {})
            .mods_changed({});
        m.settle();
        for (int menu = 1; menu < 5; ++menu) {
            m.h.key(Key::Right);
            m.settle();
        }
        EXPECT_EQ(m.window.layout.open_menu, 4u);
        // A download's own words pass through the catalogue too (a cell shown cut), but are no caption.
        for (const model::Item& item : m.app->items)
            for (const std::string& own :
                 {item.file_name, item.url, item.description, item.error.value_or(""), item.dest.string(),
                  item.dest.parent_path().string()})
                data.insert(own);
    }
    i18n::watch_translations({});
    ASSERT_FALSE(asked.empty());
    const i18n::LanguageTable& table = i18n::language_table();
    std::size_t languages = 0;
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        // The shipped catalogues; a language offered without one shows English by design.
        const i18n::LanguageRecord* record = table.get(lang);
        if (table.code_of(lang) == "en" || table.code_of(lang) == "pseudo" || !record ||
            record->app_text().empty())
            continue;
        ++languages;
        for (const auto& [context, text] : asked) {
            const bool words =
                std::ranges::any_of(text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
            if (!words || data.contains(text)) continue;
            const i18n::LookupKey keys[] = {{context, text}, {{}, text}};
            if (!i18n::lookup_translation(table, lang, keys))
                ADD_FAILURE() << table.code_of(lang) << " has no row for \"" << text << "\""
                              << (context.empty() ? "" : " (context " + context + ")");
        }
    }
    EXPECT_GE(languages, 9u);
}

}  // namespace
}  // namespace kzo::ui
