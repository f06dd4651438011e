// The About window over the fake door, pass by pass: how it looks (left to right at two scales and in
// Arabic), what closes it, the addresses its links open, and the help site's language folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/view/setup/about_facts.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/dialogs/tools/about_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &about_window_step;
    static app::WindowRequest request() { return {app::WindowKind::About}; }
    static ViewportId vp() { return dialog_window_id(kAboutId); }
};

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    const std::string name = testing::look_name("dialogs/about", ppp, arabic);
    std::string access = h.access_dump(Window::vp());
    // The build's commit changes with every commit.
    const std::string commit = app::about_facts("en").commit;
    if (!commit.empty())
        for (std::size_t at = access.find(commit); at != std::string::npos; at = access.find(commit))
            access.replace(at, commit.size(), "COMMIT");
    // Only the access tree is kept: the pictures would change with the commit.
    testing::expect_golden_text(access, name + "_access.txt");
}

TEST(AboutWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(AboutWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(AboutWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(AboutWindow, OkEnterEscapeAndTheCloseBoxCloseIt) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        ASSERT_TRUE(Window::is_open(h));
        EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_TRUE(w.door.web_addresses.empty()) << "closing opens nothing";
    }
}

TEST(AboutWindow, EachLinkOpensItsAddress) {
    const app::AboutFacts facts = app::about_facts("en");
    struct Case {
        std::string link;
        std::string address;
    } cases[] = {
        {"link:Home page", std::string(app::kHelpSite) + "/"},
        {"link:Source code", facts.source},
        {"link:Contributors", std::string(app::kHelpSite) + "/contributors.html"},
        {"link:Licenses and credits", facts.source + "/blob/main/ATTRIBUTION.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.click_node(c.link);
        w.settle(h);
        ASSERT_EQ(w.door.web_addresses.size(), 1u);
        EXPECT_EQ(w.door.web_addresses[0], c.address);
        EXPECT_TRUE(Window::is_open(h)) << "a link leaves the window open";
    }
}

// A link answers a click anywhere on its text, its top and bottom rows too, and shows its address on hover.
TEST(AboutWindow, ALinkAnswersOverItsWholeText) {
    const app::AboutFacts facts = app::about_facts("en");
    for (const float at : {0.15f, 0.5f, 0.85f}) {
        SCOPED_TRACE(at);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // Where its text is painted, not where its widget says it is.
        std::optional<Rect> painted;
        for (const auto& shape : h.ctx().shapes(Window::vp())->shapes)
            if (const auto* t = std::get_if<Shape::Text>(&shape.what); t && t->block->text == "Source code")
                painted = t->block->rect.translated(t->pos);
        ASSERT_TRUE(painted);
        const Rect r = *painted;
        const AccessNode* link = h.ctx().access().query(Window::vp(), "link:Source code");
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->bounds.contains(r.centre())) << "a screen reader's place is the text's";
        const Vec2 point{r.min.x + 3, r.min.y + r.height() * at};
        h.move(point, Window::vp());
        w.settle(h);
        h.advance(std::chrono::milliseconds(600));
        EXPECT_NE(h.shape_dump(Window::vp()).find(facts.source), std::string::npos) << "its address shows";
        h.click(point, Window::vp());
        w.settle(h);
        ASSERT_EQ(w.door.web_addresses.size(), 1u);
        EXPECT_EQ(w.door.web_addresses[0], facts.source);
    }
}

// In German every text of the window is German, the developer line's names too, and none is cut at 100 %.
TEST(AboutWindow, InGermanEveryTextIsTranslatedAndFits) {
    LanguageScope german("de");
    testing::CatalogueWatch watch;
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    const std::string dump = h.access_dump(Window::vp());
    for (const char* text : {"den Kivo-Entwicklern", "einem früheren Download-Manager", "seinem Autor"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    EXPECT_EQ(testing::cut_texts(h, Window::vp()), "");
    const app::AboutFacts facts = app::about_facts("de");
    EXPECT_EQ(watch.missing(
                  {facts.version, facts.commit, facts.home, facts.source, facts.contributors, facts.credits}),
              "");
}

// The version line's copy menu puts the version with its build on the clipboard.
TEST(AboutWindow, TheVersionLineCanBeCopied) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    const app::AboutFacts facts = app::about_facts("en");
    const std::string version = "Version " + facts.version + " (" + facts.commit + ")";
    const AccessNode* line = h.ctx().access().query(Window::vp(), "label:" + version);
    ASSERT_NE(line, nullptr) << w.dump(h);
    h.move(line->bounds.centre(), Window::vp())
        .press(Button::Secondary, Window::vp())
        .release(Button::Secondary, Window::vp());
    w.settle(h);
    const ViewportId menu = menu::menu_window_id("copy-" + Id::of("about-version").short_form(), 0);
    ASSERT_TRUE(menu::menu_testing::window_open(h, menu));
    h.click({30, 14}, menu);
    w.settle(h);
    EXPECT_EQ(h.platform().clipboard(), version);
    EXPECT_TRUE(Window::is_open(h)) << "copying leaves the window open";
}

TEST(AboutFacts, TheHelpSiteIsInTheInterfaceLanguageWhereItHasOne) {
    struct Case {
        std::string code;
        std::string contributors;
    } cases[] = {
        {"en", std::string(app::kHelpSite) + "/contributors.html"},
        {"de", std::string(app::kHelpSite) + "/de/contributors.html"},
        {"pt-br", std::string(app::kHelpSite) + "/pt-br/contributors.html"},
        {"pl", std::string(app::kHelpSite) + "/contributors.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(app::about_facts(c.code).contributors, c.contributors);
    }
    EXPECT_EQ(app::about_facts("en").version, "1.0.1");
}

// The two wrapped paragraphs and the links under them: each line starts a row of the interface font below
// the one before, so no two overlap, also at the largest text size.
TEST(AboutWindow, TheWrappedLinesKeepApartAtEachTextSize) {
    for (const std::uint16_t percent : {std::uint16_t{100}, std::uint16_t{150}}) {
        SCOPED_TRACE(percent);
        set_text_size_percent(percent);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        const float row = h.ctx().fonts().row_height(ui_font());
        const std::string shapes = h.shape_dump(Window::vp());
        set_text_size_percent(100);
        // The tops of the texts of the left column from the developer's line down, in drawing order.
        std::vector<float> tops;
        std::istringstream lines(shapes);
        for (std::string l; std::getline(lines, l);) {
            float x = 0, y = 0;
            if (std::sscanf(l.c_str(), "text px(%f,%f)", &x, &y) == 2 && x == 80 &&
                (!tops.empty() || l.find("\"Developed by") != std::string::npos))
                tops.push_back(y);
        }
        ASSERT_GE(tops.size(), 5u) << shapes;
        for (std::size_t i = 1; i < tops.size(); ++i)
            EXPECT_GE(tops[i] - tops[i - 1], row) << "line " << i << "\n" << shapes;
    }
}

}  // namespace
}  // namespace kzo::window
