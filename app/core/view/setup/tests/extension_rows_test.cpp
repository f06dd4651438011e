// Where each browser row of the extension page leads and under which name its extension connects.

#include "app/core/view/setup/extension_rows.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

// A row name maps to the names its extension may connect under. The lists are compared as vectors,
// so their order counts too.
TEST(ExtensionRows, ConnectionNames) {
    using Names = std::vector<std::string_view>;
    // Vivaldi, Arc, Helium and Thorium may each connect as either of two names, Chromium first. A
    // row that isn't known gives back its own name, the empty one included.
    const std::vector<std::pair<std::string, Names>> cases = {
        {"Brave", {"Brave Browser"}},
        {"Vivaldi", {"Chromium", "Google Chrome"}},
        {"Chromium", {"Chromium"}},
        {"Arc", {"Chromium", "Google Chrome"}},
        {"Helium", {"Chromium", "Google Chrome"}},
        {"Thorium", {"Chromium", "Google Chrome"}},
        {"Microsoft Edge", {"Microsoft Edge"}},
        {"Google Chrome", {"Google Chrome"}},
        {"", {""}},
        {"brave", {"brave"}},  // exactly the row name, case and all
    };
    for (const auto& [row, want] : cases) EXPECT_EQ(connection_names(row), want) << row;
}

TEST(ExtensionRows, StoreAddressByFamilyAndStoreId) {
    // The two ids differ only in their last letter: Chrome's extension ids use the letters a to p,
    // so the one ending in q is refused.
    const StoreSettings valid{"store.example", "addons.example", "abcdefghijklmnopabcdefghijklmnop"};
    const StoreSettings invalid{"store.example", "addons.example", "abcdefghijklmnopabcdefghijklmnoq"};
    const std::string addon = "https://addons.example/firefox/addon/kivo-download-manager/";
    const std::string store =
        "https://store.example/detail/kivo-download-manager/abcdefghijklmnopabcdefghijklmnop";
    struct Case {
        std::string row;
        StoreSettings settings;
        std::optional<std::string> want;
    };
    // Rows of the Firefox family get the add-on page whichever id is set. The others, unknown
    // names included, get the store page with a valid id and no address without one.
    const std::vector<Case> cases = {
        {"Mozilla Firefox", invalid, addon},
        {"Zen Browser", invalid, addon},
        {"LibreWolf", valid, addon},
        {"Floorp", invalid, addon},
        {"Waterfox", invalid, addon},
        {"Google Chrome", valid, store},
        {"Google Chrome", invalid, std::nullopt},
        {"", valid, store},
        {"Some Browser", invalid, std::nullopt},
        {"firefox", valid, store},  // not a name of the table
    };
    for (const auto& c : cases) EXPECT_EQ(row_store_address(c.row, c.settings), c.want) << c.row;
    EXPECT_EQ(row_button_caption(true), "Add the extension");
    EXPECT_EQ(row_button_caption(false), "Show me how");
    // A browser added to the table or taken from it changes this count.
    EXPECT_EQ(host_browser_table().size(), 14u);
}

}  // namespace
}  // namespace kzo::app
