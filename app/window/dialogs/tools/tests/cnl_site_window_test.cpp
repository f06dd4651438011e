// The Click'n'Load site prompt: its look (access tree and shapes at 1 and 1.25 pixels per point, in Arabic),
// its questions for a known and an unknown site, the button row that grows leftwards for long captions, what
// its buttons, Escape, Enter and the close box answer over the fake door, and on the real core three posts of
// one site and one of another: Allow sends the first site's links to the link grabber in order, remembers
// the site, then the other site is asked; Block replaces an earlier Allow; Not now remembers nothing.

#include "app/window/dialogs/tools/cnl_site_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/button_row.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

// The id is fixed and does not depend on the site, so there is one prompt at a time and the next
// site's question appears in the same viewport.
ViewportId prompt_vp() {
    return dialog_window_id(kCnlSiteId);
}

bool is_open(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, prompt_vp()) != open.end();
}

// The prompt over the fake door, where a test sets the question directly and reads the answers
// from a list. Its frames capture `this`, so it has to outlive the passes that use them.
struct Prompt {
    FakeWindowModel door;
    WindowsState state;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { cnl_site_step(door.scheduler(), state, root); };
    }
    // Places a question in the door, lets two passes open the window, and only then gives it the
    // focus, which Escape and Enter need to reach it. An empty `site` stands for a sender that is
    // not known.
    void open(Harness& h, std::optional<std::string> site, std::uint64_t count) {
        door.cnl_prompt = app::CnlSitePrompt{std::move(site), count};
        h.run(frame(), 2);
        h.focus_window(prompt_vp(), true);
        h.run_until_idle(frame());
    }
};

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Prompt p;
    p.open(h, "downloads.example.org", 3);
    const std::string name = testing::look_name("dialogs/cnl_site", ppp, arabic);
    // The inner width has to be the constant's in Arabic and at 1.25 pixels per point as well,
    // since it is measured in points.
    EXPECT_EQ(h.ctx().info(prompt_vp())->inner->width(), kCnlSiteSize.x);
    testing::expect_golden_text(h.access_dump(prompt_vp()), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(prompt_vp()), name + ".txt");
    // Plain texts and buttons, no pictures from other threads: the drawing itself is compared too.
    if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(prompt_vp()), name + ".png");
}

TEST(CnlSiteWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(CnlSiteWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(CnlSiteWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// The name stands between U+2068 and U+2069, an isolate that takes its direction from the name
// itself, and the count between U+2066 and U+2069, a left-to-right one. A name in another script
// then cannot reorder the sentence around it. One link takes the singular, and 1200 is written
// with its separator as 1,200.
TEST(CnlSiteWindow, TheQuestionNamesTheSiteIsolatedAndCountsItsLinks) {
    struct Case {
        std::optional<std::string> site;
        std::uint64_t count;
        std::string question;
    } cases[] = {
        {"files.example", 1, "\u2068files.example\u2069 wants to send \u20661\u2069 link to Link grabber."},
        {"files.example", 3, "\u2068files.example\u2069 wants to send \u20663\u2069 links to Link grabber."},
        {std::nullopt, 1, "An unknown site wants to send \u20661\u2069 link to Link grabber."},
        {std::nullopt, 1200, "An unknown site wants to send \u20661,200\u2069 links to Link grabber."},
        // A line break stays out; a stray override is closed inside the name's isolate.
        {"evil\nsite\u202e", 2,
         "\u2068evil site\u202e\u202c\u2069 wants to send \u20662\u2069 links to Link grabber."},
    };
    for (const Case& c : cases) EXPECT_EQ(cnl_site_question(c.site, c.count), c.question);
}

// The row is placed at (10, 20) with a right edge of 409 and a top of 84, so it has to end at x =
// 419 and start at y = 104. Each button is at least 73 wide and exactly 21 high, with gaps of 8.
TEST(CnlSiteWindow, TheButtonRowEndsAtItsRightEdgeAndGrowsLeftwards) {
    struct Case {
        std::string language;
        bool grows;
    } cases[] = {{"en", false}, {"de", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        Harness h({.gpu = false});
        std::vector<Rect> rects;
        h.run([&](Ui& root) {
            // The captions are handed over in English in both cases; the German row can only grow
            // because they are translated on the way to the screen.
            const std::array<DialogButton, 3> buttons{
                {{"Allow", true}, {"Block", false}, {"Not now", false}}};
            // The callback may run for more than one pass, and without this the buttons of every
            // pass would add up to more than three.
            rects.clear();
            for (const Response& r : dialog_button_row(root, 10, 20, 409, 84, buttons))
                rects.push_back(r.rect);
        });
        ASSERT_EQ(rects.size(), 3u);
        EXPECT_EQ(rects[2].max.x, 10 + 409);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_GE(rects[i].width(), 73);
            EXPECT_EQ(rects[i].min.y, 20 + 84);
            EXPECT_EQ(rects[i].height(), 21);
            if (i > 0) {
                EXPECT_EQ(rects[i].min.x - rects[i - 1].max.x, 8);
            }
        }
        // Three buttons at their least width take 219 and their two gaps 16, so the first would
        // start at 419 - 235 = 184. A start to the left of that means that some caption needed a
        // wider button and the row grew that way, its right edge staying put.
        EXPECT_EQ(rects[0].min.x < 10 + 409 - 3 * 73 - 16, c.grows) << rects[0].min.x;
    }
}

// An empty answer marks what must not close the prompt: Enter with no button focused, so that a
// stray key decides nothing, and a pass in which the prompt is not drawn.
TEST(CnlSiteWindow, ButtonsEscapeAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        std::optional<app::CnlAnswer> answer;
    } cases[] = {
        {"Allow", [](Harness& h) { h.click_node("button:Allow"); }, app::CnlAnswer::Allow},
        {"Block", [](Harness& h) { h.click_node("button:Block"); }, app::CnlAnswer::Block},
        {"Not now", [](Harness& h) { h.click_node("button:Not now"); }, app::CnlAnswer::NotNow},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, app::CnlAnswer::NotNow},
        {"the close box", [](Harness& h) { h.close_window(prompt_vp()); }, app::CnlAnswer::NotNow},
        {"Enter with no button focused", [](Harness& h) { h.key(Key::Enter); }, std::nullopt},
        {"a pass that draws only another window",
         [](Harness& h) {
             // Only the root viewport asks for a repaint, so the pass after the 20 ms leaves the
             // prompt out. That has to be told apart from the user closing it, which would count
             // as Not now.
             h.ctx().request_repaint_of(Context::root(), std::chrono::milliseconds(20));
             h.advance(std::chrono::milliseconds(20));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Prompt p;
        p.open(h, "files.example", 2);
        c.act(h);
        h.run_until_idle(p.frame());
        if (!c.answer) {
            EXPECT_TRUE(p.door.cnl_answers.empty());
            EXPECT_TRUE(is_open(h));
            continue;
        }
        // Comparing the whole list also shows that the answer is given once: the closing that
        // follows Allow or Block must not add a Not now.
        EXPECT_EQ(p.door.cnl_answers, std::vector<app::CnlAnswer>{*c.answer});
        EXPECT_FALSE(is_open(h));
    }
}

// The same step over the real core with an empty store, so an answer can be followed through to
// the settings and the link grabber. Click'n'Load is switched on before anything is posted.
struct OnTheCore {
    testing::RealCore core{app::testing::empty_store()};
    WindowsState state;
    OnTheCore() {
        core.change_settings([](model::Settings& s) { s.cnl_on = true; });
    }
    void post(std::optional<std::string> site, std::vector<std::string> links) {
        app::CnlPackage package;
        package.name = "pack";
        package.links = std::move(links);
        package.site = std::move(site);
        ASSERT_TRUE(core.post_cnl_package(std::move(package)));
    }
    // The door is made anew in each pass. Taking the posts comes before the step, so a post that
    // has arrived since the last pass can be asked about in this one.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            CoreWindowModel door = core.door();
            door.scheduler().take_cnl_posts();
            cnl_site_step(door.scheduler(), state, root);
        };
    }
    // Copies the addresses in list order. A null list counts as empty, so a grabber that was never
    // filled compares equal to one with no links.
    std::vector<std::string> grabbed() const {
        std::vector<std::string> out;
        if (const auto* links = core.grabber_links())
            for (const app::GrabberLink& link : *links) out.push_back(link.offer.address);
        return out;
    }
};

// The posts come as a, b, a. Both of the first site's posts are gathered into one question of 1 +
// 2 = 3 links, and the other site has to wait although its post came before the second one.
TEST(CnlSiteOnTheCore, AllowSendsTheSitesLinksInOrderAndAsksAboutTheNextSite) {
    OnTheCore c;
    Harness h({.gpu = false});
    c.post("a.example", {"https://a.example/1.bin"});
    c.post("b.example", {"https://b.example/x.bin"});
    c.post("a.example", {"https://a.example/2.bin", "https://a.example/3.bin"});
    h.run(c.frame(), 2);
    h.focus_window(prompt_vp(), true);
    h.run_until_idle(c.frame());
    ASSERT_TRUE(is_open(h));
    EXPECT_NE(h.access_dump(prompt_vp()).find("a.example\u2069 wants to send \u20663\u2069 links"),
              std::string::npos)
        << h.access_dump(prompt_vp());
    EXPECT_TRUE(c.grabbed().empty()) << "nothing reaches the grabber before the answer";

    h.click_node("button:Allow");
    h.run_until_idle(c.frame());
    EXPECT_EQ(c.grabbed(), (std::vector<std::string>{"https://a.example/1.bin", "https://a.example/2.bin",
                                                     "https://a.example/3.bin"}));
    EXPECT_EQ(c.core.settings()->cnl_sites, (std::vector<model::NamedSwitch>{{"a.example", true}}));

    // The other site is asked next; Not now drops its post and remembers nothing.
    h.run(c.frame(), 2);
    // The next question is a newly opened window, so it needs the focus again.
    h.focus_window(prompt_vp(), true);
    h.run_until_idle(c.frame());
    ASSERT_TRUE(is_open(h));
    // The space after "link" matters: it tells the singular from "links", which the shorter text
    // would match as well.
    EXPECT_NE(h.access_dump(prompt_vp()).find("b.example\u2069 wants to send \u20661\u2069 link "),
              std::string::npos);
    h.click_node("button:Not now");
    h.run_until_idle(c.frame());
    EXPECT_FALSE(is_open(h));
    // Still the three links of the first site: the dropped post added none, and no post is left
    // pending below.
    EXPECT_EQ(c.grabbed().size(), 3u);
    EXPECT_EQ(c.core.settings()->cnl_sites, (std::vector<model::NamedSwitch>{{"a.example", true}}));
    EXPECT_EQ(c.core.pending_cnl_posts(), 0u);
}

TEST(CnlSiteOnTheCore, BlockReplacesAnEarlierWordAndAnUnknownSiteIsNeverKept) {
    OnTheCore c;
    Harness h({.gpu = false});
    c.post("a.example", {"https://a.example/a"});
    h.run(c.frame(), 2);
    h.focus_window(prompt_vp(), true);
    h.run_until_idle(c.frame());
    ASSERT_TRUE(is_open(h));
    // Meanwhile the site was allowed elsewhere (the Options window): the answer replaces that word.
    c.core.change_settings([](model::Settings& s) {
        // Changed while the question is open, so the answer has to be applied to the settings as
        // they are now and not as they were when the prompt appeared.
        s.cnl_sites = {{"a.example", true}, {"z.example", true}};
    });
    h.click_node("button:Block");
    h.run_until_idle(c.frame());
    // The old entry goes and the new one is added at the end, so {a on, z on} becomes {z on, a
    // off}. The other site's entry is left as it was.
    EXPECT_EQ(c.core.settings()->cnl_sites,
              (std::vector<model::NamedSwitch>{{"z.example", true}, {"a.example", false}}));
    EXPECT_TRUE(c.grabbed().empty());

    c.post(std::nullopt, {"https://somewhere.example/b"});
    h.run(c.frame(), 2);
    h.focus_window(prompt_vp(), true);
    h.run_until_idle(c.frame());
    EXPECT_NE(h.access_dump(prompt_vp()).find("An unknown site wants"), std::string::npos);
    h.click_node("button:Allow");
    h.run_until_idle(c.frame());
    EXPECT_EQ(c.grabbed(), std::vector<std::string>{"https://somewhere.example/b"});
    // Allowing an unknown sender lets this one post through, but there is no name to remember it
    // under, so the two entries from before remain the only ones.
    EXPECT_EQ(c.core.settings()->cnl_sites.size(), 2u) << "an unknown site's word is not kept";
}

}  // namespace
}  // namespace kzo::window
