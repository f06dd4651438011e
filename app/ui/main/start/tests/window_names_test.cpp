// Windows opened by name: the table of names and what a name does to a real application object.

#include "app/ui/main/window_names.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"

namespace kzo::ui {
namespace {

using K = app::CommandKind;

TEST(WindowNames, NamesAndTheirCommands) {
    // The last value is on_first_download, true for the names that act on a download. The page in
    // "options:network:proxy" is no part of the command, which is the plain Options one.
    const std::vector<std::tuple<std::string_view, app::Command, bool>> cases = {
        {"about", app::Command::plain(K::About), false},
        {"options:network:proxy", app::Command::plain(K::Options), false},
        {"rss", app::Command::flag(K::RssFeeds, false), false},
        {"rss:rules", app::Command::flag(K::RssFeeds, true), false},
        {"theme:dark", app::Command::theme("dark"), false},
        {"properties", app::Command::plain(K::Properties), true},
        {"delete", app::Command::plain(K::Remove), true},
    };
    for (const auto& [text, command, first] : cases) {
        SCOPED_TRACE(text);
        auto named = command_for_window_name(text);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->command, command);
        EXPECT_EQ(named->on_first_download, first);
    }
    // A name has to match whole and in its own case: a prefix, a longer word, a leading colon or
    // "theme" without a value gives nothing.
    for (std::string_view unknown : {"", "About", "theme", "abou", "aboutx", ":about"})
        EXPECT_FALSE(command_for_window_name(unknown)) << unknown;
}

TEST(WindowNames, DeleteRemovesTheFirstDownloadOnly) {
    app::testing::CoreFixture fixture;
    model::LoadedList store = app::testing::empty_store();
    for (std::uint64_t id : {4u, 9u}) {
        model::Item item;
        item.id = id;
        item.url = "http://127.0.0.1:9/" + std::to_string(id);
        item.file_name = std::to_string(id);
        store.items.push_back(item);
    }
    // Kept above the highest id in use, 9, so that a new item could not repeat one.
    store.next_id = 10;
    auto core = fixture.build(std::move(store));
    MainWindow window;
    // The list is checked straight after the call, so the deletion must not wait for a
    // confirmation.
    change_settings(*core, [](model::Settings& s) { s.confirm_delete = false; });
    open_window_by_name(*core, window, "delete");
    ASSERT_EQ(core->items.size(), 1u);
    EXPECT_EQ(core->items.front().id, 9u);
    // An empty list: nothing to act on.
    open_window_by_name(*core, window, "delete");
    // The call before this one removed item 9, so this is the one that meets the empty list.
    open_window_by_name(*core, window, "delete");
    EXPECT_TRUE(core->items.empty());
    app::drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::ui
