// The toolbar and the categories tree show pictures under every theme: the classic look, which has no
// icon set, draws our outline icons and the built-in small pictures; a theme with an icon set shows its
// own.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;

// The image addresses of every picture drawn in the main window this pass.
std::set<std::string> drawn_pictures(Context& ctx) {
    const auto textures = ctx.textures().snapshot();
    std::set<std::string> out;
    for (const auto& s : ctx.shapes(Context::root())->shapes) {
        const auto* image = std::get_if<Shape::Image>(&s.what);
        if (!image) continue;
        const auto it = textures.find(image->texture);
        if (it == textures.end() || !it->second.name.starts_with("image:")) continue;
        const std::string& name = it->second.name;
        out.insert(name.substr(6, name.rfind('@') - 6));
    }
    return out;
}

bool any_starts_with(const std::set<std::string>& names, std::string_view prefix) {
    return std::ranges::any_of(names, [&](const std::string& n) { return n.starts_with(prefix); });
}

class ThemePictures : public ::testing::Test {
  protected:
    void TearDown() override { theme::set_current_theme(before); }
    theme::ThemePtr before = theme::current_theme_ptr();
};

TEST_F(ThemePictures, TheClassicLookDrawsEveryToolbarAndTreePicture) {
    theme::set_current_theme(theme::find_builtin_theme("classic"));
    MainHarness m;
    model::Queue sync;
    sync.name = "Synchronization";
    sync.sync = true;
    m.core.add_queue(std::move(sync));
    m.window.layout.branches = {true, true, true, true};
    m.settle();
    const auto drawn = drawn_pictures(m.h.ctx());
    for (const char* icon :
         {"add-url", "add-torrent", "resume", "stop", "stop-all", "delete", "delete-completed", "options",
          "scheduler", "start-queue", "stop-queue", "preview-pane"})
        EXPECT_TRUE(any_starts_with(drawn, std::string("bytes://kzo/toolbar/") + icon + "-")) << icon;
    // Resume has nothing to resume: its picture is the disabled one, Add URL's the enabled one.
    EXPECT_TRUE(any_starts_with(drawn, "bytes://kzo/toolbar/resume-off-"));
    EXPECT_TRUE(any_starts_with(drawn, "bytes://kzo/toolbar/add-url-on-9ad9b07fb4c0"));
    // The tree: the branches' folders, the categories' own pictures and the badges.
    for (const char* silk : {"folder", "folder_go", "tick", "page_white_stack", "page_white_zip", "music",
                             "application_xp", "film", "folder_link", "page_white"})
        EXPECT_TRUE(drawn.contains(std::string("bytes://../assets/icons/silk/") + silk + ".png")) << silk;
    EXPECT_FALSE(any_starts_with(drawn, "bytes://kzo/icon-set/"));
}

TEST_F(ThemePictures, AnIconSetsOwnPicturesWinOverTheBuiltInOnes) {
    theme::set_current_theme(theme::find_builtin_theme("metro"));
    MainHarness m;
    m.settle();
    const auto drawn = drawn_pictures(m.h.ctx());
    EXPECT_TRUE(any_starts_with(drawn, "bytes://kzo/icon-set/metro/"))
        << "the set's toolbar and tree pictures";
    for (const char* id : {"tb-add-url", "tb-options", "cat-all", "cat-unfinished"})
        EXPECT_TRUE(std::ranges::any_of(drawn, [&](const std::string& n) {
            return n.starts_with("bytes://kzo/icon-set/metro/") &&
                   n.find(std::string("/") + id + ".svg") != n.npos;
        })) << id;
    EXPECT_FALSE(any_starts_with(drawn, "bytes://kzo/toolbar/add-url-")) << "the set has its own";
    EXPECT_TRUE(any_starts_with(drawn, "bytes://kzo/toolbar/preview-pane-"))
        << "no set draws the preview toggle";
    EXPECT_FALSE(any_starts_with(drawn, "bytes://../assets/icons/silk/folder"));
}

// Every row of the list has its state's round mark in front, the stopped and the waiting ones too: the icon
// set's own where the theme has one, else the built-in drawing, as the tray panel shows them.
TEST_F(ThemePictures, EveryListRowShowsItsStatesMark) {
    const std::vector<std::string> kinds{"st-queued", "st-downloading", "st-paused", "st-complete",
                                         "st-error"};
    const struct Case {
        const char* theme;
        std::string own, other;  // the marks' pictures start with `own`, never with `other`
    } cases[] = {
        {"classic", "bytes://kzo/mark/", "bytes://kzo/icon-set/"},
        {"metro", "bytes://kzo/icon-set/metro/", "bytes://kzo/mark/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        theme::set_current_theme(theme::find_builtin_theme(c.theme));
        MainHarness m;
        // Waiting, downloading, stopped, complete, failed: one row of each.
        std::vector<model::Item> items = main_testing::every_state();
        items.resize(5);
        m.with_items(items);
        m.settle();
        const auto drawn = drawn_pictures(m.h.ctx());
        for (const std::string& kind : kinds) {
            EXPECT_TRUE(std::ranges::any_of(drawn, [&](const std::string& n) {
                return n.starts_with(c.own) && n.find(kind) != n.npos;
            })) << kind;
            EXPECT_FALSE(std::ranges::any_of(drawn, [&](const std::string& n) {
                return n.starts_with(c.other) && n.find(kind) != n.npos;
            })) << kind;
        }
    }
}

}  // namespace
}  // namespace kzo::window
