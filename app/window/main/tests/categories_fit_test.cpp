// The categories pane is as wide as its widest entry while the user has not dragged it, and keeps the width
// the user dragged it to.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/main/categories_tree.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;
using S = model::DownloadStatus;

void three_downloads(MainHarness& m) {
    m.with_items({main_testing::download(1, "setup.exe", S::Queued),
                  main_testing::download(2, "movie.mkv", S::Stopped, 1000, 400),
                  main_testing::download(3, "song.mp3", S::Complete, 1000, 1000)});
}

// The captions and counts the tree shows, as painted.
std::set<std::string> tree_texts(MainHarness& m) {
    std::set<std::string> out;
    const auto door = m.core.door();
    for (const TreeRow& row : tree_rows(door, m.window.layout)) {
        out.insert(row.depth == 0 || !row.key || row.key->kind != model::ViewFilter::Kind::Queue
                       ? std::string(i18n::translate(row.label))
                       : row.label);
        if (row.count) out.insert("(" + i18n::format_count(*row.count) + ")");
    }
    return out;
}

// The pane's width in points, from its rows' place (the rows stop 3 points short of the pane's edge).
float pane_width(MainHarness& m) {
    ViewportId vp = Context::root();
    const AccessNode* tree =
        m.h.ctx().access().query(vp, "tree:" + std::string(i18n::translate("Categories")));
    EXPECT_NE(tree, nullptr) << m.h.access_dump();
    return tree ? tree->bounds.max.x + 3 - 6 : 0;
}

// Every caption with its count is seen whole, every branch open, in English and German, at two sizes, in
// the stand-in face and the system's faces.
TEST(CategoriesFit, NoCaptionOrCountIsCut) {
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
        const kit_testing::LanguageScope in(language);
        fonts::reset_fonts_for_tests();
        MainHarness m({.native_ppp = ppp, .root_size = {1000, 600}});
        if (system_faces) {
            fonts::start_interface_fonts(m.h.ctx());
            m.h.run([](Ui&) {});
        }
        three_downloads(m);
        m.window.layout.branches = {true, true, true, true};
        m.settle();
        m.run(2);
        const std::set<std::string> texts = tree_texts(m);
        const float edge = 6 + pane_width(m);
        int seen = 0;
        for (const testing::PaintedText& t : testing::painted_texts(m.h, Context::root())) {
            if (!texts.contains(t.text) || t.painted.min.x > edge) continue;
            ++seen;
            EXPECT_LE(t.painted.max.x, t.seen.max.x + 1) << t.text << " ends at " << t.painted.max.x;
        }
        EXPECT_GE(seen, 10) << "the branches' captions and counts are painted";
        EXPECT_TRUE(texts.contains(std::string(i18n::translate("All Downloads"))));
        EXPECT_TRUE(texts.contains("(3)"));
        EXPECT_GE(pane_width(m), 143);
        EXPECT_LE(pane_width(m), 1000 / ppp / 3);
    }
    fonts::reset_fonts_for_tests();
}

// A width the user dragged to holds though the entries want more, and is drawn again after a restart.
TEST(CategoriesFit, AWidthTheUserSetIsKept) {
    MainHarness m;
    three_downloads(m);
    m.settle();
    const float fitted = pane_width(m);
    EXPECT_GT(fitted, 143) << "\"All Downloads (3)\" needs more than the old width";
    m.core.change_settings([](model::Settings& s) { s.categories_width = 120; });
    m.run(2);
    EXPECT_EQ(pane_width(m), 120);
    EXPECT_EQ(m.core.door().settings()->categories_width, 120u);

    // Dragged from the fitted edge to 30 points short of the old width: the new width is kept.
    m.core.change_settings(
        [](model::Settings& s) { s.categories_width = model::Settings{}.categories_width; });
    m.run(2);
    ASSERT_EQ(pane_width(m), fitted);
    m.h.move({6 + fitted + 2, 300});
    m.settle();
    m.h.press();
    m.settle();
    m.h.move({113 + 8, 300});
    m.settle();
    m.h.release();
    m.settle();
    EXPECT_EQ(m.core.door().settings()->categories_width, 113u);
    EXPECT_EQ(pane_width(m), 113);
}

// The first window keeps its width, and the pane in it takes its widest entry's width, not the width of a
// settings file nobody dragged in; with a width the user dragged to, that one.
TEST(CategoriesFit, TheFirstWindowsPaneTakesItsWidestEntry) {
    for (const std::uint32_t dragged : {model::Settings{}.categories_width, std::uint32_t{120}}) {
        SCOPED_TRACE(dragged);
        MainHarness m({.root_size = {930, 470}});
        three_downloads(m);
        m.core.change_settings([&](model::Settings& s) { s.categories_width = dragged; });
        m.run(2);
        m.settle();
        const float pane = pane_width(m);
        if (dragged == 120)
            EXPECT_EQ(pane, 120);
        else
            EXPECT_GT(pane, 143) << "\"All Downloads (3)\" needs more than the old width";
        const ViewportInfo* root = m.h.ctx().info(Context::root());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->inner->width(), 930);
        EXPECT_EQ(root->inner->height(), 470);
    }
}

}  // namespace
}  // namespace kzo::window
