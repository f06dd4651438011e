/*
 * Drops mixed items on a bare application object and layout state, and checks where they end up.
 * List files start an import, several links become one grabber package, and unusable items set a
 * notice. Imports finish later, so their results are collected by polling before the packages are
 * counted again.
 */
#include "app/ui/main/drops.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/main/layout_state.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::ui {
namespace {

struct Dropped {
    std::unique_ptr<app::AppCore> app = std::make_unique<app::AppCore>();
    LayoutState state;
    void drop(std::vector<std::string> items) { handle_dropped_items(*app, state, items); }
    // Empty when no notice is pending, which the intake test takes as the sign that an item was
    // accepted.
    std::string notice() const { return app->tick.pending_notice ? app->tick.pending_notice->text : ""; }
};

TEST(DroppedItems, ListsAreImportedLinksGoToTheGrabberAndTheRestIsNamed) {
    kzo::testing::TempDir dir;
    const auto list = dir.path() / "Links.EF2";
    std::ofstream(list) << "<\nhttps://a.test/1\n>\n";
    std::ofstream(dir.path() / "archive.zip") << "zip";

    Dropped d;
    d.drop({list.string(), "https://example.test/a%20b.zip", "https://example.test/c%20d.iso",
            (dir.path() / "archive.zip").string(), (dir.path() / "gone.txt").string()});
    ASSERT_EQ(d.state.imports.size(), 1u);  // the list, whatever the case of its extension
    ASSERT_EQ(d.state.grabber_packages.size(), 1u);
    EXPECT_EQ(d.state.grabber_packages[0].name, "Dropped links");
    ASSERT_EQ(d.state.grabber_packages[0].links.size(), 2u);
    EXPECT_EQ(d.state.grabber_packages[0].links[0].url, "https://example.test/a%20b.zip");  // kept encoded
    // Of two unusable items the last one is named.
    EXPECT_EQ(d.notice(), "Nothing to download in \u2068" + (dir.path() / "gone.txt").string() +
                              "\u2069: drop links, a .torrent file, or a list of addresses (.txt, .ef2).");
    EXPECT_TRUE(kzo::testing::eventually([&] {
        take_import_results(*d.app, d.state);
        return d.state.imports.empty();
    }));
    // The imported list adds its own package to the one made of the dropped links.
    EXPECT_EQ(d.state.grabber_packages.size(), 2u);

    // A folder, and a name holding bidi controls, are named inside an isolate.
    Dropped odd;
    odd.drop({dir.path().string()});
    EXPECT_NE(odd.notice().find(dir.path().string()), std::string::npos);
    // The closing U+2069 also ends the U+202E override left open in the name, so the words after
    // the name keep their order.
    odd.drop({"evil\u202Etxt.exe"});
    EXPECT_TRUE(odd.notice().starts_with("Nothing to download in \u2068"));
}

TEST(DroppedItems, OneLinkMagnetsAndTorrentFilesGoToTheIntake) {
    // The torrent path stands in quotes and ends in capitals, and is accepted all the same.
    for (const char* item :
         {"https://example.test/one.zip", "magnet:?xt=urn:btih:abc", "\"/tmp/a b.TORRENT\""}) {
        Dropped d;
        d.drop({item});
        EXPECT_EQ(d.notice(), "") << item;
        EXPECT_TRUE(d.state.grabber_packages.empty()) << item;
    }
}

}  // namespace
}  // namespace kzo::ui
