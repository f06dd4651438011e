// The Options window over the fake door, pass by pass: how its frame looks (access tree, shapes and
// pictures, left to right at two sizes and in Arabic), the page keys and tab clicks, what OK, Enter, Escape
// and the close box do with the edits (only the changed keys reach the live settings), a page's pending
// sub-window blocking them, the connections box as it is stored, and the cap when "Allow more" goes off.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/plan/host_limits.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

std::string line_of(const std::string& dump, std::string_view text) {
    const auto at = dump.find(text);
    if (at == std::string::npos) return {};
    const auto start = dump.rfind('\n', at);
    return dump.substr(start == std::string::npos ? 0 : start + 1, dump.find('\n', at) - start);
}

std::size_t page_of(Harness& h) {
    const OptionsState* s = open_options_state(h.ctx());
    return s == nullptr ? 99 : s->page;
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    h.click_node("tab:" + std::string(i18n::translate("Connection")));
    w.settle(h);
    const std::string name = testing::look_name("dialogs/options", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(OptionsWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(OptionsWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(OptionsWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// A painted text's top in device pixels, from its shape line ("text px(x,y) "...""), or none.
std::optional<int> text_top(const std::string& dump, std::string_view text) {
    const std::string line = line_of(dump, "\"" + std::string(text) + "\"");
    const auto open = line.find("px(");
    if (open == std::string::npos) return std::nullopt;
    return std::stoi(line.substr(line.find(',', open) + 1));
}

// Under a theme that draws its own caption row the whole body moves down by the row; each page's group
// frame and its caption move with it, staying where they stand against the OK button.
TEST(OptionsWindow, GroupFramesMoveWithTheirPageUnderAnOwnCaptionRow) {
    struct Group {
        std::size_t page;
        std::string_view caption;
    };
    const Group groups[] = {{0, "Capture downloads from the following browsers:"},
                            {8, "Select sounds for Kivo Download Manager events"},
                            {9, "Write dates and times"},
                            {9, "Videos' sound"},
                            {10, "Link grabber"},
                            {2, "Temporary directory"}};
    const auto against_ok = [](std::size_t page, std::string_view caption, bool own_caption) {
        std::optional<kit_testing::ThemeScope> look;
        if (own_caption) look.emplace(kit_testing::classic_with(theme::Control::Caption, "metro"));
        Harness h({.gpu = false});
        Window w;
        w.state.waiting.push_back({app::WindowKind::Options, page});
        w.open(h);
        const std::string dump = h.shape_dump(Window::vp());
        const auto group = text_top(dump, caption), ok = text_top(dump, "OK");
        EXPECT_TRUE(group && ok) << caption << "\n" << dump;
        return group && ok ? *group - *ok : -1;
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.caption);
        EXPECT_EQ(against_ok(g.page, g.caption, true), against_ok(g.page, g.caption, false));
    }
}

// In every language the two buttons under the browser list stand inside the list's width and apart, however
// long their captions grow; right to left too.
TEST(OptionsWindow, TheBrowserButtonsStayUnderTheirList) {
    for (const char* code : {"en", "de", "es", "fr", "pl", "pt-br", "ru", "ja", "zh-hans", "ar"}) {
        SCOPED_TRACE(code);
        LanguageScope language(code);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        const auto node = [&](std::string_view role, std::string_view text) {
            return h.ctx().access().query(Window::vp(),
                                          std::string(role) + ":" + std::string(i18n::translate(text)));
        };
        const AccessNode* list = node("list", "Capture downloads from the following browsers:");
        const AccessNode* test = node("button", "Test browser integration...");
        const AccessNode* add = node("button", "Add browser...");
        ASSERT_TRUE(list && test && add) << h.access_dump(Window::vp());
        for (const AccessNode* b : {test, add}) {
            EXPECT_GE(b->bounds.min.x, list->bounds.min.x) << b->label;
            EXPECT_LE(b->bounds.max.x, list->bounds.max.x) << b->label;
        }
        EXPECT_TRUE(test->bounds.max.x <= add->bounds.min.x || add->bounds.max.x <= test->bounds.min.x)
            << test->label << " and " << add->label << " overlap: " << test->bounds.min.x << ".."
            << test->bounds.max.x << " and " << add->bounds.min.x << ".." << add->bounds.max.x;
    }
}

// A click on a browser's tick box flips it, left to right and right to left: the list's scroll bar stands
// on the side away from the tick boxes, and a click on its track pages the list.
TEST(OptionsWindow, TheBrowserListsTickBoxesAnswerAClickInBothDirections) {
    for (const char* code : {"en", "ar"}) {
        SCOPED_TRACE(code);
        LanguageScope language(code);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        const AccessNode* tick = h.ctx().access().query(Window::vp(), "check-box:Brave Browser");
        ASSERT_TRUE(tick && tick->checked) << h.access_dump(Window::vp());
        const bool before = *tick->checked;
        h.click(tick->bounds.centre(), Window::vp());
        w.settle(h);
        tick = h.ctx().access().query(Window::vp(), "check-box:Brave Browser");
        ASSERT_TRUE(tick && tick->checked);
        EXPECT_NE(*tick->checked, before) << "the click reached the tick box";
        const AccessNode* list = h.ctx().access().query(
            Window::vp(),
            "list:" + std::string(i18n::translate("Capture downloads from the following browsers:")));
        ASSERT_TRUE(list);
        // Near the list's bottom on the side away from the tick boxes: the bar's track.
        const bool rtl = std::string_view(code) == "ar";
        const Vec2 track{rtl ? list->bounds.min.x + 8 : list->bounds.max.x - 8, list->bounds.max.y - 10};
        h.click(track, Window::vp());
        w.settle(h);
        EXPECT_EQ(h.ctx().access().query(Window::vp(), "check-box:Brave Browser"), nullptr)
            << "the list paged on\n"
            << h.access_dump(Window::vp());
    }
}

TEST(OptionsWindow, PageKeysAndTabClicksChooseThePage) {
    struct Case {
        std::string name;
        std::size_t from;
        std::function<void(Harness&)> act;
        std::size_t to;
    } cases[] = {
        {"Ctrl+PageUp on General", 0, [](Harness& h) { h.key(Key::PageUp, {.ctrl = true}); }, 10},
        {"Ctrl+Tab on Connection", 4, [](Harness& h) { h.key(Key::Tab, {.ctrl = true}); }, 11},
        {"Ctrl+Tab on Remote", 11, [](Harness& h) { h.key(Key::Tab, {.ctrl = true}); }, 5},
        {"Ctrl+Shift+Tab on General", 0, [](Harness& h) { h.key(Key::Tab, {.ctrl = true, .shift = true}); },
         10},
        {"Ctrl+PageDown on Archives", 10, [](Harness& h) { h.key(Key::PageDown, {.ctrl = true}); }, 0},
        {"a click on a back-row tab", 0, [](Harness& h) { h.click_node("tab:Sites Logins"); }, 6},
        {"a click beats Ctrl+Tab", 0,
         [](Harness& h) {
             h.key(Key::Tab, {.ctrl = true});
             h.click_node("tab:Downloads");
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.state.waiting.push_back({app::WindowKind::Options, c.from});
        w.open(h);
        ASSERT_EQ(page_of(h), c.from);
        c.act(h);
        w.settle(h);
        EXPECT_EQ(page_of(h), c.to);
        EXPECT_TRUE(Window::is_open(h));
    }
}

// The arrow keys walk the tabs one press at a time: the tab they reach takes the focus, so the next press
// goes on from there (Right twice from General reaches Save to, then Left comes back to File types).
TEST(OptionsWindow, ArrowKeysWalkTheTabsPressByPress) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("tab:General");
    w.settle(h);
    std::vector<std::size_t> pages;
    for (const Key k : {Key::Right, Key::Right, Key::Left}) {
        h.key(k);
        w.settle(h);
        pages.push_back(page_of(h));
    }
    EXPECT_EQ(pages, (std::vector<std::size_t>{1, 2, 1}));
}

TEST(OptionsWindow, OkEnterEscapeAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool saved;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, true},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Escape with a click on OK",
         [](Harness& h) {
             h.key(Key::Escape);
             h.click_node("button:OK");
         },
         false},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.state.waiting.push_back({app::WindowKind::Options, 4});
        w.open(h);
        h.click_node("check-box:Download limits");
        w.settle(h);
        // Changed elsewhere while the window is open: OK keeps it.
        w.door.change_settings([](model::Settings& s) { s.speed_limit_kb = 321; });
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_EQ(w.door.options_confirmed, c.saved ? 1 : 0);
        EXPECT_EQ(w.door.settings()->limits_on, c.saved);
        EXPECT_EQ(w.door.settings()->speed_limit_kb, 321u);
        EXPECT_EQ(w.door.tool_surveys, 1) << "one survey per opening";
    }
}

// A key a widget takes for itself is not the window's: Escape on an open list closes only the list, Enter in
// a multi-line box adds a line; a plain Escape after either still cancels. The same keys on the page answer
// the window.
TEST(OptionsWindow, AKeyAWidgetTakesIsNotTheWindows) {
    struct Case {
        std::string name;
        std::size_t page;
        std::string clicked;  // first, before the key; none when empty
        Key key;
        bool stays_open;
        bool saved;
    } cases[] = {
        {"Escape on an open list", 4, "combo-box", Key::Escape, true, false},
        {"Enter in a multi-line box", 1, "multiline-text-input", Key::Enter, true, false},
        {"Enter on the page", 4, "", Key::Enter, false, true},
        {"Escape on the page", 4, "", Key::Escape, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.state.waiting.push_back({app::WindowKind::Options, c.page});
        w.open(h);
        const std::string types = open_options_state(h.ctx())->open.edited.auto_types;
        if (!c.clicked.empty()) {
            // Near its top-left corner: a multi-line box's node spans its whole text.
            const AccessNode* target = h.ctx().access().query(Window::vp(), c.clicked);
            ASSERT_NE(target, nullptr) << h.access_dump(Window::vp());
            h.click(target->bounds.min + Vec2{8, 8}, Window::vp());
            w.settle(h);
            if (c.key == Key::Enter) h.key(Key::End, {.ctrl = true});
        }
        const std::string before = h.access_dump(Window::vp());
        if (c.clicked == "combo-box") {
            ASSERT_NE(before.find(" expanded"), std::string::npos) << before;
        }
        h.key(c.key);
        w.settle(h);
        ASSERT_EQ(Window::is_open(h), c.stays_open) << before;
        EXPECT_EQ(w.door.options_confirmed, c.saved ? 1 : 0);
        if (!c.stays_open) continue;
        const std::string dump = h.access_dump(Window::vp());
        EXPECT_EQ(dump.find(" expanded"), std::string::npos) << "the list closed\n" << dump;
        const std::string& typed = open_options_state(h.ctx())->open.edited.auto_types;
        EXPECT_EQ(typed, c.key == Key::Enter ? types + "\n" : types);
        h.key(Key::Escape);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h)) << "a plain Escape still cancels";
        EXPECT_EQ(w.door.options_confirmed, 0);
    }
}

// The window goes in the pass its combo's list closed (Escape for the list, the close box for the window):
// opened again, the first click on the combo opens the list.
TEST(OptionsWindow, AComboOpensAtTheFirstClickAfterItsWindowWentWithTheList) {
    Harness h({.gpu = false});
    Window w;
    const auto expanded = [&] { return h.access_dump(Window::vp()).find(" expanded") != std::string::npos; };
    w.state.waiting.push_back({app::WindowKind::Options, 4});
    w.open(h);
    h.click_node("combo-box");
    w.settle(h);
    ASSERT_TRUE(expanded());
    h.key(Key::Escape);
    h.close_window(Window::vp());
    w.settle(h);
    ASSERT_FALSE(Window::is_open(h));
    w.state.waiting.push_back({app::WindowKind::Options, 4});
    w.open(h);
    EXPECT_FALSE(expanded());
    h.click_node("combo-box");
    w.settle(h);
    EXPECT_TRUE(expanded()) << h.access_dump(Window::vp());
}

TEST(OptionsWindow, APendingSubwindowBlocksOkEnterAndEscape) {
    for (const Key key : {Key::Escape, Key::Enter}) {
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        OptionsSubwindow dns;
        dns.kind = OptionsSubwindow::Kind::Dns;
        open_options_state(h.ctx())->request = dns;
        h.key(key);
        h.run(w.frame(), 1);
        EXPECT_TRUE(Window::is_open(h));
        EXPECT_TRUE(open_options_state(h.ctx())->request) << "kept while its window is open";
        EXPECT_EQ(w.door.options_confirmed, 0);
    }
}

TEST(OptionsWindow, TheConnectionsBoxIsStoredWithinItsCap) {
    struct Case {
        std::string typed;
        bool many;
        std::uint32_t stored;
    } cases[] = {{"4", false, 4}, {"0", false, 1}, {"500", false, 32}, {"500", true, 128}, {"", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([&](model::Settings& s) { s.many_connections = c.many; });
        w.state.waiting.push_back({app::WindowKind::Options, 4});
        w.open(h);
        OptionsState* s = open_options_state(h.ctx());
        ASSERT_NE(s, nullptr);
        // As typed: the box settles a value only when it loses the focus, which OK reads before.
        s->open.texts.connections = c.typed;
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_EQ(w.door.settings()->max_connections, c.stored);
    }
}

// Clicking OK takes the focus from the box before the click lands: a cleared box still means the default.
TEST(OptionsWindow, AClearedConnectionsBoxLeftByAClickOnOkStoresTheDefault) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.max_connections = 16; });
    // Options opened on its page, the connections box emptied.
    const auto open_with_a_cleared_box = [&] {
        w.state.waiting.push_back({app::WindowKind::Options, 4});
        w.open(h);
        h.click_node("text-input:" + std::string(i18n::translate("Default max. conn. number")));
        w.settle(h);
        h.key(Key::A, {.ctrl = true});
        h.key(Key::Backspace);
        w.settle(h);
    };
    open_with_a_cleared_box();
    ASSERT_EQ(open_options_state(h.ctx())->open.texts.connections, "");
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_EQ(w.door.settings()->max_connections, 8u);
    // The box's arrow still steps a cleared box.
    open_with_a_cleared_box();
    h.click_node("button:" + std::string(i18n::translate("Increase")));
    w.settle(h);
    EXPECT_NE(open_options_state(h.ctx())->open.texts.connections, "");
}

TEST(OptionsWindow, TurningAllowMoreOffCapsTheCountAndTheExceptions) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.many_connections = true;
        s.max_connections = 64;
        s.conn_exceptions = {{"a.example", 100}, {"b.example", 4}};
    });
    w.state.waiting.push_back({app::WindowKind::Options, 4});
    w.open(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.texts.connections, "64");
    h.click_node("check-box:Allow more than 32 connections");
    w.settle(h);
    const OptionsState* s = open_options_state(h.ctx());
    EXPECT_EQ(s->open.texts.connections, "32");
    EXPECT_EQ(s->open.edited.conn_exceptions,
              (std::vector<model::ConnException>{{"a.example", 32}, {"b.example", 4}}));
    h.click_node("check-box:Allow more than 32 connections");
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.texts.connections, "32")
        << "turning it on changes nothing back";
    EXPECT_EQ(w.door.settings()->conn_exceptions[0].second, 100u) << "nothing stored before OK";
}

TEST(OptionsWindow, DeleteTakesTheSelectedExceptionAndOkStoresTheRest) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.conn_exceptions = {{"a.example", 4}, {"b.example", 6}};
    });
    w.state.waiting.push_back({app::WindowKind::Options, 4});
    w.open(h);
    h.click_node("list-item:" + i18n::isolate_text(i18n::kLri, "b.example") + ", 6");
    w.settle(h);
    h.click_node("button:Delete");
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.conn_exceptions,
              (std::vector<model::ConnException>{{"a.example", 4}}));
    EXPECT_EQ(w.door.settings()->conn_exceptions.size(), 2u) << "nothing stored before OK";
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->conn_exceptions, (std::vector<model::ConnException>{{"a.example", 4}}));
}

// A count the engine learnt shows as an "(auto)" row under the exceptions, once for a host that has one.
TEST(OptionsWindow, ALearntCountShowsAsAnAutoRowThatCannotBeEditedOrDeleted) {
    engine::forget_host_limits();
    engine::remember_host_limit("A.Example", 443, 8);
    engine::remember_host_limit("mirror.example", 443, 3);
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.conn_exceptions = {{"a.example", 4}}; });
    w.state.waiting.push_back({app::WindowKind::Options, 4});
    w.open(h);
    engine::forget_host_limits();
    const std::string dump = w.dump(h);
    EXPECT_NE(dump.find(i18n::isolate_text(i18n::kLri, "a.example") + ", 4\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("8 (auto)"), std::string::npos) << "the user's own count stands\n" << dump;
    const std::string learnt = "list-item:" + i18n::isolate_text(i18n::kLri, "mirror.example") + ", 3 (auto)";
    h.click_node(learnt);
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->exceptions.selected, 1u);
    EXPECT_NE(line_of(w.dump(h), "button \"Delete\"").find("disabled"), std::string::npos) << w.dump(h);
    EXPECT_NE(line_of(w.dump(h), "button \"Edit\"").find("disabled"), std::string::npos) << w.dump(h);
    h.key(Key::Delete);
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.conn_exceptions.size(), 1u) << "Delete takes no row";
}

TEST(OptionsTabs, AShortRoomIsSharedFairly) {
    struct Case {
        std::array<float, 6> widths;
        float room;
        std::optional<float> cap;
    } cases[] = {
        {{10, 10, 10, 10, 10, 10}, 411, std::nullopt},
        {{100, 100, 100, 100, 100, 100}, 411, 68},
        {{20, 200, 200, 200, 200, 200}, 411, 78},
        {{50, 60, 70, 80, 90, 100}, 450, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(fair_share(c.widths, c.room), c.cap);
    }
}

TEST(OptionsTabs, GermanRowsSpanTheStripAndShareOneCap) {
    LanguageScope german("de");
    Harness h({.gpu = false});
    const OptionsTabRow rows[] = {
        {{{"General", 0},
          {"File types", 1},
          {"Save to", 2},
          {"Downloads", 3},
          {"Connection", 4},
          {"Remote", 11}}},
        {{{"Proxy / Socks", 5},
          {"Sites Logins", 6},
          {"Accounts", 7},
          {"Sounds", 8},
          {"Regional", 9},
          {"Archives", 10}}},
    };
    for (const OptionsTabRow& row : rows) {
        const OptionsTabRow laid = options_tab_row_layout(h.ctx(), row);
        EXPECT_EQ(laid.front().left, 8);
        EXPECT_EQ(laid.back().right, 419) << "the last tab ends at the strip's end";
        std::array<float, 6> natural{};
        for (std::size_t i = 0; i < 6; ++i) {
            natural[i] = std::ceil(text_width(h.ctx(), ui_font(), i18n::translate(row[i].label))) + 16;
            if (i > 0) {
                EXPECT_EQ(laid[i].left, laid[i - 1].right);
            }
        }
        const std::optional<float> cap = fair_share(natural, 411);
        for (std::size_t i = 0; i + 1 < 6; ++i) {
            const float width = laid[i].right - laid[i].left;
            if (cap) {
                EXPECT_EQ(width, std::min(natural[i], *cap)) << row[i].label;
            } else {
                EXPECT_GE(width, natural[i]) << row[i].label;
            }
        }
    }
}

}  // namespace
}  // namespace kzo::window
