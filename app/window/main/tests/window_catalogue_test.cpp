// Every text the main window asks the catalogue for has a row in each shipped language: drawn with every
// kind of download, its tree open, each of its menus, row menus and tree menus opened, with an empty
// list, and in the notification area icon's menu, no caption falls back to English there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "app/core/view/desktop/tray_menu.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/names/window_name_entries.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;

// The scenes the texts are asked in: every kind of download with the tree open and each menu of the bar
// opened in turn, each of their submenus; the row menus of a waiting download and of a torrent; the empty
// list.
std::vector<std::pair<const char*, std::function<void(MainHarness&)>>> catalogue_scenes() {
    return {
        {"menus",
         [](MainHarness& m) {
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
         }},
        {"row menus",
         [](MainHarness& m) {
             // The first row's (a waiting download) by the pointer, the last one's (a torrent) by the keys.
             const AccessNode* row = m.h.ctx().access().query(Context::root(), "list-item");
             ASSERT_NE(row, nullptr);
             m.h.move(row->bounds.centre()).press(Button::Secondary).release(Button::Secondary);
             m.settle();
             EXPECT_TRUE(m.window.layout.context_menu);
             m.h.key(Key::Escape);
             m.settle();
             m.h.key(Key::End);
             m.settle();
             m.h.key(Key::ContextMenu);
             m.settle();
             EXPECT_TRUE(m.window.layout.context_menu);
             EXPECT_EQ(m.core.selection().selected, std::vector<std::uint64_t>{7});
         }},
        {"submenus",
         [](MainHarness& m) {
             // Each submenu of each bar menu opened in turn, as its entry opens it.
             for (std::size_t n = 0; n < kMenuTitles; ++n) {
                 auto door = m.core.door();
                 const std::string popup = "menu-" + std::to_string(n);
                 for (const menu::MenuEntry& entry : build_menus(door, m.window.layout, n).entries) {
                     if (entry.kind != menu::EntryKind::Submenu) continue;
                     m.h.run([&](Ui& root) {
                         m.window.layout.open_menu = n;
                         start_menu_keyboard(root.ctx(), popup);
                         const auto shown = build_menus(door, m.window.layout, n);
                         EXPECT_TRUE(open_named_submenu(root, popup, shown.entries, entry.label));
                     });
                     m.settle();
                 }
             }
         }},
        {"tree menus",
         [](MainHarness& m) {
             // The queues' branch and a category, each by a secondary click on its row.
             for (const char* row : {"tree-item:Queues", "tree-item:Compressed"}) {
                 const AccessNode* node = m.h.ctx().access().query(Context::root(), row);
                 ASSERT_NE(node, nullptr) << row << "\n" << m.h.access_dump();
                 m.h.move(node->bounds.centre()).press(Button::Secondary).release(Button::Secondary);
                 m.settle();
                 EXPECT_TRUE(m.window.layout.context_menu) << row;
                 m.h.key(Key::Escape);
                 m.settle();
             }
         }},
        {"empty list", [](MainHarness&) {}},
        // Its texts are asked once, when the icon is made.
        {"tray menu", [](MainHarness&) { const app::TrayMenu menu(false); }},
    };
}

TEST(WindowCatalogue, EveryCaptionTheMainWindowAsksForHasARowInEachLanguage) {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> asked;
    i18n::watch_translations([&](std::string_view context, std::string_view text) {
        const std::lock_guard lock(mutex);
        asked.emplace(context, text);
    });
    std::set<std::string> data;
    const std::vector<std::pair<const char*, std::function<void(MainHarness&)>>> scenes = catalogue_scenes();
    for (const auto& [label, scene] : scenes) {
        SCOPED_TRACE(label);
        MainHarness m;
        if (std::string_view(label) != "empty list") m.with_items(main_testing::every_state());
        m.window.layout.branches = {true, true, true, true};
        m.settle();
        scene(m);
        // A download's own words pass through the catalogue too (a cell shown cut), but are no caption.
        for (const model::Item& item : m.core.items())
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
}  // namespace kzo::window
