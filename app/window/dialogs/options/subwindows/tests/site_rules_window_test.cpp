// The Site rules window and its rule editor over the fake door: the rows as the Connection page's button
// builds them, the editor opened in the same frame and the list's buttons dead while it is open, the
// editor's refusals shown in it with the trimmed site, a stored rule last and selected, the list's OK writing
// the two lists of the working copy (nothing stored before the Options OK), its Cancel forgetting them, and
// the two windows' looks.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The type passes itself to its base, so the base can reach step, request() and vp() as static
// members without a virtual call.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    // The 4 is the page the window opens on; open_rules relies on it, as it clicks "Site rules..."
    // without changing the page first.
    static app::WindowRequest request() { return {app::WindowKind::Options, 4}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// The list and its editor are two windows with their own ids. Both have a "button:OK", so a click
// or a dump must say which of the two it means.
ViewportId list_vp() {
    return dialog_window_id("opt-site-rules");
}
ViewportId editor_vp() {
    return dialog_window_id("opt-site-rule");
}

// The open windows are held in a local, so that the search and its end come from the same vector.
bool shown(const Harness& h, ViewportId vp) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, vp) != open.end();
}

// Finds the node in the accessibility tree of that one window and clicks the centre of its bounds.
// A query that finds nothing fails with the window's dump, but ASSERT leaves this helper alone:
// the calling test runs on.
void click_in(Harness& h, ViewportId vp, std::string_view query) {
    const AccessNode* n = h.ctx().access().query(vp, query);
    ASSERT_NE(n, nullptr) << query << "\n" << h.access_dump(vp);
    h.click(n->bounds.centre(), vp);
}

// Replaces the text of a box: the click is settled before the keys are sent, and Ctrl+A selects
// what is there so that typing overwrites it. Without that, the second site of a test would be
// added to the first.
void type_in(Harness& h, Window& w, ViewportId vp, std::string_view query, std::string_view text) {
    click_in(h, vp, query);
    w.settle(h);
    h.key(Key::A, {.ctrl = true});
    h.type(text);
    w.settle(h);
}

// A left-to-right isolate, as the rows show names and addresses.
std::string ltr(std::string_view text) {
    // The marks are part of a row's accessible name, so a query or a comparison with the bare text
    // "b.example, 3" would not match the row.
    return "\u2066" + std::string(text) + "\u2069";
}

// The one site of rules_settings that has a rule as well as a count; click_row tells the two rows
// apart by it.
constexpr std::string_view kRowA = "a.example";

// A list row by its cells' texts joined as its name.
void click_row(Harness& h, std::string_view site) {
    // The row of a.example has four parts (site, count, agent, proxy), that of b.example two, with
    // the count 3. Another site would need its own name here. The count goes through format_count
    // because check_look also clicks this row in Arabic.
    const std::string name = site == kRowA ? ltr("a.example") + ", " + i18n::format_count(6) + ", " +
                                                 ltr("Agent/1") + ", " + ltr("http://127.0.0.1:3128")
                                           : ltr(site) + ", " + i18n::format_count(3);
    click_in(h, list_vp(), "list-item:" + name);
}

bool has(const std::string& dump, std::string_view part) {
    return dump.find(part) != std::string::npos;
}

// One full rule and two connection counts. "A.EXAMPLE " differs from the rule's site by case and a
// trailing space, yet means the same site, so the window shows two rows: a.example with 6 and
// b.example with 3.
void rules_settings(model::Settings& s) {
    model::SiteRule rule;
    rule.site = "a.example";
    rule.user_agent = "Agent/1";
    rule.proxy = "http://127.0.0.1:3128";
    rule.proxy_user = "fiona";
    rule.proxy_pass = "rule-secret";
    s.site_rules = {rule};
    s.conn_exceptions = {{"A.EXAMPLE ", 6}, {"b.example", 3}};
}

// Opens the Options window on the Connection page and its "Site rules...".
void open_rules(Harness& h, Window& w) {
    // The settings are changed before the window opens, so that its working copy starts from them.
    w.door.change_settings(rules_settings);
    w.open(h);
    // The label is translated because the Arabic looks come through here too.
    h.click_node("button:" + std::string(i18n::translate("Site rules...")));
    // Exactly one frame is run before the check. Settling first would also pass for a window that
    // came some frames late.
    h.run(w.frame(), 1);
    ASSERT_TRUE(shown(h, list_vp())) << "in the frame of the click";
    w.settle(h);
}

// Follows a rule through its three stages: the editor's OK puts it in the list, the list's OK puts
// it in the working copy, and the door's settings stay as they were throughout.
TEST(SiteRulesWindow, ANewRuleIsCheckedInItsEditorThenListOkWritesBothLists) {
    Harness h({.gpu = false});
    Window w;
    open_rules(h, w);
    const std::string rows = h.access_dump(list_vp());
    EXPECT_TRUE(has(rows, "a.example")) << rows;
    EXPECT_TRUE(has(rows, "b.example")) << rows;
    EXPECT_FALSE(has(rows, "A.EXAMPLE")) << "the count joined the rule for the same site\n" << rows;
    click_in(h, list_vp(), "button:New");
    h.run(w.frame(), 1);
    EXPECT_TRUE(shown(h, editor_vp())) << "in the frame of the click";
    w.settle(h);
    // With the editor open the list must take neither a second New nor an OK, which would close it
    // under the editor.
    const std::string locked = h.access_dump(list_vp());
    for (std::string_view part : {"button \"New\" disabled", "button \"OK\" disabled"})
        EXPECT_TRUE(has(locked, part)) << part << "\n" << locked;
    // The expected refusal, or nullopt where the editor accepts. "  A.Example " is a.example once
    // trimmed and compared without case, so it is a duplicate; "new .example" has a space inside,
    // which trimming leaves; " new.example " is good once trimmed.
    struct Step {
        std::string site;
        std::optional<std::string> refused;
    } steps[] = {
        {"  A.Example ", "Another rule is for this site already: change that one"},
        {"new .example", "Type a site, such as example.com or *.example.com"},
        {" new.example ", std::nullopt},
    };
    // The steps share one editor: a refusal leaves it open and the next step types over its boxes.
    // So the accepted step has to come last.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.site);
        type_in(h, w, editor_vp(), "text-input:Site:", step.site);
        type_in(h, w, editor_vp(), "text-input:User-Agent", "Agent/2");
        click_in(h, editor_vp(), "button:OK");
        w.settle(h);
        // An accepted rule closes the editor, so the checks below would have no window to read.
        if (!step.refused) break;
        ASSERT_TRUE(shown(h, editor_vp()));
        const std::string dump = h.access_dump(editor_vp());
        EXPECT_TRUE(has(dump, *step.refused)) << dump;
        // Trimming takes the outer spaces and nothing else: "  A.Example " becomes "A.Example"
        // with its capitals, and "new .example" stays as typed.
        const std::string trimmed(platform::trim_unicode_space(step.site));
        EXPECT_TRUE(has(dump, "value=\"" + trimmed + "\"")) << "the site box holds the trimmed site\n"
                                                            << dump;
    }
    EXPECT_FALSE(shown(h, editor_vp()));
    const std::string after = h.access_dump(list_vp());
    // The name goes from the site straight to the agent, as the new rule has no count. It is third
    // after a.example and b.example.
    EXPECT_TRUE(has(after, ltr("new.example") + ", " + ltr("Agent/2") + "\" pos=3/3 selected"))
        << "the new rule is last and selected\n"
        << after;
    EXPECT_TRUE(open_options_state(h.ctx())->open.edited.site_rules.size() == 1)
        << "nothing before the list's OK";
    click_in(h, list_vp(), "button:OK");
    w.settle(h);
    EXPECT_FALSE(shown(h, list_vp()));
    const model::Settings& e = open_options_state(h.ctx())->open.edited;
    // Two rules, though the list has three rows: b.example has a count and nothing else, so it is
    // kept among the connection counts alone.
    ASSERT_EQ(e.site_rules.size(), 2u);
    // The password of a rule that was never opened in the editor must survive the list's
    // rewriting.
    EXPECT_EQ(e.site_rules[0].proxy_pass, "rule-secret");
    EXPECT_EQ(e.site_rules[1].site, "new.example");
    EXPECT_EQ(e.site_rules[1].user_agent, "Agent/2");
    // The count of "A.EXAMPLE " is written back under the rule's spelling, a.example. new.example
    // adds no entry, having no count.
    EXPECT_EQ(e.conn_exceptions, (std::vector<model::ConnException>{{"a.example", 6}, {"b.example", 3}}));
    EXPECT_EQ(w.door.settings()->site_rules.size(), 1u) << "nothing stored before the Options OK";
}

// Tries both sides of the range 1 to 32: 33 and 0 are refused, 32 is accepted as the highest
// value.
TEST(SiteRulesWindow, ACountAboveTheMaximumTypedInTheEditorIsRefusedNotCut) {
    Harness h({.gpu = false});
    Window w;
    open_rules(h, w);
    click_in(h, list_vp(), "button:New");
    w.settle(h);
    type_in(h, w, editor_vp(), "text-input:Site:", "c.example");
    // The count is switched on by its check box before it is typed. The two controls have nearly
    // the same label, so the role in the query tells them apart.
    click_in(h, editor_vp(), "check-box:Number of connections:");
    w.settle(h);
    struct Step {
        std::string count;
        bool refused;
    } steps[] = {{"33", true}, {"0", true}, {"32", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        type_in(h, w, editor_vp(), "text-input:Number of connections", step.count);
        click_in(h, editor_vp(), "button:OK");
        w.settle(h);
        if (!step.refused) break;
        ASSERT_TRUE(shown(h, editor_vp())) << "a refused count keeps the editor open";
        const std::string dump = h.access_dump(editor_vp());
        EXPECT_TRUE(has(dump, "The number of connections must be from 1 to 32")) << dump;
        // A box that cut 33 to 32 by itself would hide the refusal, so the typed number must still
        // be there.
        EXPECT_TRUE(has(dump, "value=\"" + step.count + "\"")) << "the box keeps what was typed\n" << dump;
    }
    EXPECT_FALSE(shown(h, editor_vp()));
    click_in(h, list_vp(), "button:OK");
    w.settle(h);
    const model::Settings& e = open_options_state(h.ctx())->open.edited;
    // A rule with a count alone ends up here, after the counts that were there before.
    EXPECT_EQ(e.conn_exceptions,
              (std::vector<model::ConnException>{{"a.example", 6}, {"b.example", 3}, {"c.example", 32}}));
}

TEST(SiteRulesWindow, WhileTheEditorIsOpenTheListsCloseBoxDoesNothing) {
    Harness h({.gpu = false});
    Window w;
    open_rules(h, w);
    click_in(h, list_vp(), "button:New");
    w.settle(h);
    // The focus is moved to the list so that Escape goes there and not to the editor, which it
    // could close.
    h.focus_window(list_vp(), true);
    h.key(Key::Escape);
    w.settle(h);
    // The second way to close a window, by its close box, is tried apart from the key.
    h.close_window(list_vp());
    w.settle(h);
    EXPECT_TRUE(shown(h, list_vp()));
    EXPECT_TRUE(shown(h, editor_vp()));
}

// The edited row is b.example, which has a count and no rule yet; giving it an agent would make a
// second site rule if the list were confirmed.
TEST(SiteRulesWindow, EnterEditsARowInPlaceAndTheListsCancelForgetsIt) {
    Harness h({.gpu = false});
    Window w;
    open_rules(h, w);
    click_row(h, "b.example");
    w.settle(h);
    h.key(Key::Enter);
    w.settle(h);
    ASSERT_TRUE(shown(h, editor_vp())) << "Enter on a row edits it";
    EXPECT_TRUE(shown(h, list_vp())) << "and is no OK of the list";
    type_in(h, w, editor_vp(), "text-input:User-Agent", "Agent/3");
    click_in(h, editor_vp(), "button:OK");
    w.settle(h);
    const std::string edited = h.access_dump(list_vp());
    EXPECT_NE(edited.find("Agent/3"), std::string::npos) << edited;
    // Compares where the two rows first appear in the dump: b.example must still come after
    // a.example.
    EXPECT_LT(edited.find(ltr("a.example")), edited.find(ltr("b.example"))) << "the edit kept its place";
    click_in(h, list_vp(), "button:Cancel");
    w.settle(h);
    EXPECT_FALSE(shown(h, list_vp()));
    const model::Settings& e = open_options_state(h.ctx())->open.edited;
    // One rule is left, a.example. A kept edit would have made it two.
    EXPECT_EQ(e.site_rules.size(), 1u) << "Cancel forgot the edit";
    EXPECT_EQ(e.conn_exceptions.size(), 2u);
}

// The proxy login of a rule shows in its editor, its password masked.
TEST(SiteRulesWindow, TheEditorMasksTheRulesProxyPassword) {
    Harness h({.gpu = false});
    Window w;
    open_rules(h, w);
    click_row(h, "a.example");
    w.settle(h);
    // Edit works on the selected row, so the row is clicked first.
    click_in(h, list_vp(), "button:Edit");
    w.settle(h);
    const std::string dump = h.access_dump(editor_vp());
    EXPECT_TRUE(has(dump, "value=\"fiona\"")) << dump;
    EXPECT_TRUE(has(dump, "http://127.0.0.1:3128")) << dump;
    // The whole dump is searched, so the password may not appear in plain text under another node
    // either.
    EXPECT_FALSE(has(dump, "rule-secret")) << dump;
}

// Shared by the six looks: opens the list, and for the editor goes on from the row of a.example,
// whose boxes are filled.
void check_look(bool editor, float ppp, bool arabic) {
    // Set before the window is opened, and kept to the end of the function, so that all texts and
    // the clicks' labels are in one language.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    open_rules(h, w);
    ViewportId vp = list_vp();
    if (editor) {
        click_row(h, "a.example");
        w.settle(h);
        click_in(h, list_vp(), "button:" + std::string(i18n::translate("Edit")));
        w.settle(h);
        vp = editor_vp();
    }
    // The list in Arabic at 1 gives "dialogs/opt-site-rules_ar_ppp1". Any other scale than 1 is
    // named "_ppp1.25", so a third scale would need a suffix of its own.
    const std::string name = std::string("dialogs/") + (editor ? "opt-site-rule" : "opt-site-rules") +
                             (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_look(h, vp, name);
}

TEST(SiteRulesLooks, ListAtOnePixelPerPoint) {
    check_look(false, 1, false);
}
TEST(SiteRulesLooks, ListAtOneAndAQuarter) {
    check_look(false, 1.25f, false);
}
TEST(SiteRulesLooks, ListInArabic) {
    check_look(false, 1, true);
}
TEST(SiteRulesLooks, EditorAtOnePixelPerPoint) {
    check_look(true, 1, false);
}
TEST(SiteRulesLooks, EditorAtOneAndAQuarter) {
    check_look(true, 1.25f, false);
}
TEST(SiteRulesLooks, EditorInArabic) {
    check_look(true, 1, true);
}

}  // namespace
}  // namespace kzo::window
