// The group's "Downloads complete" window over the fake door, pass by pass: how it looks with and without
// failures (access tree and shapes, at 1 and 1.25 pixels per point and in Arabic), its heights,
// what its keys, buttons, snooze menu and close box answer, one window per group, and the window kept above
// the others until it has had the focus.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/group_done_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/message_format.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

app::CompleteSummaryState group(std::uint64_t number, std::size_t completed, std::size_t failed) {
    app::CompleteSummaryState g;
    g.group = number;
    g.completed = completed;
    for (std::size_t i = 0; i < completed; ++i) g.ids.push_back(number * 10 + i);
    for (std::size_t i = 0; i < failed; ++i) {
        g.ids.push_back(number * 10 + completed + i);
        g.failed.push_back({"broken-" + std::to_string(i) + ".bin", i == 1 ? "" : "HTTP error 404"});
    }
    g.total_bytes = 3 * 1024 * 1024 + 512 * 1024;
    g.first_path = "/home/user/Downloads/first.iso";
    g.folder = "/home/user/Downloads";
    return g;
}

struct Windows {
    FakeWindowModel door;
    WindowsState state;
    std::vector<std::vector<std::uint64_t>> shown_in_list;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            if (auto ids = group_done_windows(door, state, root)) shown_in_list.push_back(*ids);
        };
    }
    void open(Harness& h, std::uint64_t number) {
        h.run(frame(), 2);
        h.focus_window(vp(number), true);
        h.run_until_idle(frame());
    }
    static ViewportId vp(std::uint64_t number) {
        return dialog_window_id("group-done-" + std::to_string(number));
    }
};

bool is_open(const Harness& h, ViewportId vp) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, vp) != open.end();
}

void check_look(float ppp, bool arabic, std::size_t failed) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.door.groups.push_back(group(7, 3, failed));
    w.open(h, 7);
    // The folder's icon comes from the image thread, at the window's pixel size.
    for (int i = 0; i < 5; ++i) {
        (void)h.ctx().images().wait_idle(std::chrono::seconds(5));
        h.run(w.frame(), 2);
    }
    const std::string name = std::string("dialogs/group_done") + (failed ? "_failed" : "") +
                             (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(Windows::vp(7)), name + "_access.txt");
    // Texture numbers follow the order pictures were first asked for in the process.
    const std::string shapes =
        std::regex_replace(h.shape_dump(Windows::vp(7)), std::regex("texture=[1-9][0-9]*"), "texture=N");
    testing::expect_golden_text(shapes, name + ".txt");
    // No picture here: the renderer of a later harness in the same test program may still hold an earlier
    // one's texture under the icon's number, so the icon would be a guess.
}

TEST(GroupDoneWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false, 0);
}
TEST(GroupDoneWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false, 0);
}
TEST(GroupDoneWindow, ArabicIsMirrored) {
    check_look(1, true, 0);
}
TEST(GroupDoneWindow, FailuresAreListedUpToThreeAndCounted) {
    check_look(1, false, 5);
}

TEST(GroupDoneWindow, HeightsFollowTheFailures) {
    struct Case {
        std::size_t completed, failed;
        float height;
    };
    for (const Case& c : {Case{2, 0, 169}, Case{1, 1, 208}, Case{0, 2, 225}, Case{3, 4, 259}, Case{0, 5, 259},
                          Case{1, 6, 259}})
        EXPECT_EQ(group_done_height(group(1, c.completed, c.failed)), c.height) << c.failed;
    Harness h({.gpu = false});
    Windows w;
    w.door.groups.push_back(group(4, 1, 1));
    w.open(h, 4);
    EXPECT_EQ(h.ctx().info(Windows::vp(4))->inner->height(), 208 + 0.0f * 1);
    const std::string dump = h.access_dump(Windows::vp(4));
    EXPECT_NE(dump.find("1\u2069 download finished, \u20661\u2069 failed"), std::string::npos) << dump;
    EXPECT_NE(dump.find("broken-0.bin"), std::string::npos) << dump;
}

TEST(GroupDoneWindow, KeysButtonsSnoozeAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool shown_in_list;
        bool opened_folder;
        std::uint8_t snooze;
    } cases[] = {
        {"Enter opens the folder", [](Harness& h) { h.key(Key::Enter); }, false, true, app::kNoChoice},
        {"Open folder", [](Harness& h) { h.click_node("button:Open folder"); }, false, true, app::kNoChoice},
        {"Show in list", [](Harness& h) { h.click_node("button:Show in list"); }, true, false,
         app::kNoChoice},
        {"Close", [](Harness& h) { h.click_node("button:Close"); }, false, false, app::kNoChoice},
        {"Escape closes", [](Harness& h) { h.key(Key::Escape); }, false, false, app::kNoChoice},
        {"the close box closes", [](Harness& h) { h.close_window(Windows::vp(7)); }, false, false,
         app::kNoChoice},
        {"For 1 hour from the snooze menu", {}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.groups.push_back(group(7, 3, 0));
        w.open(h, 7);
        h.click_node("check-box:Don't show this dialog again");
        h.run_until_idle(w.frame());
        if (c.snooze != app::kNoChoice) {
            h.click_node("button:Snooze");
            h.run_until_idle(w.frame());
            h.click_node("menu-item:For 1 hour");
        } else {
            c.act(h);
        }
        h.run_until_idle(w.frame());
        EXPECT_FALSE(is_open(h, Windows::vp(7)));
        ASSERT_EQ(w.door.groups_closed.size(), 1u);
        EXPECT_TRUE(w.door.groups_closed[0].dont_show_again);
        EXPECT_FALSE(w.door.settings()->show_complete) << "the tick is carried out as the window closes";
        EXPECT_EQ(w.door.groups_closed[0].choice, c.snooze);
        EXPECT_EQ(w.shown_in_list.size(), c.shown_in_list ? 1u : 0u);
        if (c.shown_in_list) {
            EXPECT_EQ(w.shown_in_list[0], (std::vector<std::uint64_t>{70, 71, 72}));
        }
        EXPECT_EQ(w.door.shown_in_folder.size(), c.opened_folder ? 1u : 0u);
    }
}

TEST(GroupDoneWindow, EachGroupHasOneWindowAboveTheOthersUntilFocused) {
    Harness h({.gpu = false});
    Windows w;
    w.door.groups.push_back(group(1, 2, 0));
    w.door.groups.push_back(group(2, 0, 2));
    h.run(w.frame(), 1);
    for (std::uint64_t number : {1u, 2u}) {
        ASSERT_TRUE(is_open(h, Windows::vp(number)));
        EXPECT_EQ(h.platform().window(Windows::vp(number))->builder.always_on_top, std::optional<bool>(true))
            << "a new window comes above the others";
    }
    EXPECT_EQ(h.open_windows().size(), 3u) << "one window per group beside the main one";
    // Once the user comes to one it becomes an ordinary window and stays one; the other stays above.
    h.focus_window(Windows::vp(2), true);
    h.run_until_idle(w.frame());
    EXPECT_TRUE(w.door.groups[1].had_focus);
    EXPECT_EQ(h.platform().window(Windows::vp(2))->builder.always_on_top, std::optional<bool>(false));
    EXPECT_EQ(h.platform().window(Windows::vp(1))->builder.always_on_top, std::optional<bool>(true));
    h.focus_window(Windows::vp(1), true);
    h.run_until_idle(w.frame());
    for (std::uint64_t number : {1u, 2u})
        EXPECT_EQ(h.platform().window(Windows::vp(number))->builder.always_on_top,
                  std::optional<bool>(false));
}

TEST(GroupDoneWindow, GroupsDoneTogetherOpenCascaded) {
    Harness h({.gpu = false});
    Windows w;
    for (std::uint64_t number = 1; number <= 3; ++number) w.door.groups.push_back(group(number, 2, 0));
    h.run(w.frame(), 2);
    const ViewportInfo* first = h.ctx().info(Windows::vp(1));
    ASSERT_TRUE(first != nullptr && first->outer);
    for (std::uint64_t number = 2; number <= 3; ++number) {
        const ViewportInfo* info = h.ctx().info(Windows::vp(number));
        ASSERT_TRUE(info != nullptr && info->outer) << number;
        const float step = 28.0f * static_cast<float>(number - 1);
        EXPECT_EQ(info->outer->min - first->outer->min, (Vec2{step, step})) << number;
    }
}

// In German the window's title, counts, captions and buttons are German (each text has its row in every
// shipped language), the counts in their plural forms, and none is cut at 100 %.
TEST(GroupDoneWindow, InGermanEveryTextIsTranslatedAndFits) {
    kit_testing::LanguageScope german("de");
    testing::CatalogueWatch watch;
    Harness h({.gpu = false});
    Windows w;
    w.door.groups.push_back(group(1, 3, 5));
    w.open(h, 1);
    const std::string dump = i18n::strip_isolates(h.access_dump(Windows::vp(1)));
    for (const char* text : {"Downloads abgeschlossen", "3 Downloads abgeschlossen", "5 fehlgeschlagen",
                             "3,50  MB insgesamt", "In der Liste zeigen", "Ordner öffnen"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    EXPECT_EQ(testing::cut_texts(h, Windows::vp(1)), "");
    // The buttons' translated captions are asked again when their access keys are marked.
    EXPECT_EQ(watch.missing({"broken-0.bin", "broken-1.bin", "broken-2.bin", "HTTP error 404",
                             "/home/user/Downloads", "/home/user/Downloads/first.iso", "In der Liste zeigen",
                             "Ordner öffnen", "Schließen"}),
              "");
}

}  // namespace
}  // namespace kzo::window
