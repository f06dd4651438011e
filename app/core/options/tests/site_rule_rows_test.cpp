// The Site rules window's rows without a window: built from the two settings lists (a count joins the rule
// for the same site by case and spaces, the first of two counts wins), written back (a row feeds the list
// whose setting it has, a row that sets nothing goes), and the rule editor's OK with its refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/core/view/options/site_rule_rows.hpp"
#include "model/site_rules.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// The form's refusal as the window would say it, empty for none.
std::string said(const ConnectionForm& form) {
    // The text function is called only when there is an error, since reading an optional that
    // holds nothing is undefined.
    return form.error ? connection_problem_text(*form.error) : std::string();
}

// The site is stored exactly as given, with its case and spaces, so matching is left to the code
// under test. With a blank agent the rule names a site and sets nothing.
model::SiteRule agent_rule(std::string site, std::string agent) {
    model::SiteRule r;
    r.site = std::move(site);
    r.user_agent = std::move(agent);
    return r;
}

TEST(SiteRuleRows, ACountJoinsTheRuleForTheSameSiteAndTheRestFollow) {
    model::Settings s;
    s.site_rules = {agent_rule("Example.com", "Agent/1")};
    // "example.COM " differs from the rule's site in case and by a space and still joins it.
    // other.test has no rule, so its first count makes a row of its own and the 9 is dropped.
    s.conn_exceptions = {{"example.COM ", 4}, {"other.test", 2}, {"other.test", 9}};
    const std::vector<SiteRuleRow> rows = site_rule_rows(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rule.user_agent, "Agent/1");
    EXPECT_EQ(rows[0].connections, 4u);
    EXPECT_EQ(rows[1].rule.site, "other.test");
    EXPECT_EQ(rows[1].connections, 2u) << "the first of two counts";
    // The rule made up to carry a lone count has no settings, which is what keeps it out of the
    // site rules when the rows are written back.
    EXPECT_FALSE(model::site_rule_has_settings(rows[1].rule));
}

TEST(SiteRuleRows, OkWritesEachRowIntoTheListsItsSettingsBelongTo) {
    SiteRuleRow count_only{agent_rule("a.test", ""), 3};
    SiteRuleRow agent_only{agent_rule("b.test", "Agent/2"), std::nullopt};
    SiteRuleRow both{agent_rule("c.test", "Agent/3"), 7};
    // An agent of spaces counts as no agent, so with no count either, this row goes into neither
    // list.
    SiteRuleRow nothing{agent_rule("d.test", "  "), std::nullopt};
    SiteRuleRow no_proxy{agent_rule("e.test", ""), std::nullopt};
    // Setting the proxy is enough by itself to keep a row, even without an agent or a count.
    no_proxy.rule.proxy = "";
    model::Settings s;
    apply_site_rule_rows(s, {count_only, agent_only, both, nothing, no_proxy});
    // Five rows give three rules and two counts: a.test has only a count, c.test appears in both
    // lists, and d.test is gone. Both lists keep the order of the rows.
    ASSERT_EQ(s.site_rules.size(), 3u);
    EXPECT_EQ(s.site_rules[0].site, "b.test");
    EXPECT_EQ(s.site_rules[1].site, "c.test");
    EXPECT_EQ(s.site_rules[2].site, "e.test");
    EXPECT_EQ(s.conn_exceptions, (std::vector<model::ConnException>{{"a.test", 3}, {"c.test", 7}}));
}

TEST(SiteRuleEditor, OkStoresTheCheckedRowOrTellsWhatIsWrong) {
    struct Case {
        std::string name;
        std::optional<std::size_t> editing;
        std::string site;
        std::function<void(ConnectionForm&)> fill;
        // Without a value the row expects OK to store. Otherwise just the start of the message is
        // compared, so the rest of its wording may change.
        std::optional<std::string> refused;  // the message's start
    } cases[] = {
        {"a new rule", std::nullopt, "  new.test ", [](ConnectionForm&) {}, std::nullopt},
        {"a blank site", std::nullopt, " \t ", [](ConnectionForm&) {}, "Type a site"},
        {"a space inside", std::nullopt, "new .test", [](ConnectionForm&) {}, "Type a site"},
        {"the same site by case", std::nullopt, "A.TEST", [](ConnectionForm&) {}, "Another rule"},
        {"its own site when editing", 0, "a.test", [](ConnectionForm&) {}, std::nullopt},
        {"33 connections against 32", std::nullopt, "new.test",
         [](ConnectionForm& f) {
             // The switch has to be on for the typed count to be used, and so for 33 to be
             // refused.
             f.own_connections = true;
             f.connections = "33";
         },
         "The number of connections must be from 1 to 32"},
        {"a header value with a line feed", std::nullopt, "new.test",
         [](ConnectionForm& f) { f.headers = "X-A: one\nX-B: two\rthree"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single existing row serves both purposes: it is the duplicate a new rule may run into
        // and the row an edit begins from.
        std::vector<SiteRuleRow> rows{{agent_rule("a.test", "Agent/1"), 5}};
        std::optional<std::size_t> selected;
        // The form of a new rule is filled from an empty row, with 8 as the count it shows and 32
        // as the highest one allowed. An edit fills it from the existing row, so that fields the
        // test leaves alone survive OK.
        SiteRuleEditor editor{c.editing, c.site, site_rule_form(c.editing ? rows[0] : SiteRuleRow{}, 8, 32),
                              std::nullopt};
        c.fill(editor.form);
        const bool stored = accept_site_rule(rows, selected, editor, 32);
        EXPECT_EQ(stored, !c.refused);
        // A refusal leaves the rows as they were and puts the reason into the form, where the
        // window can show it.
        if (c.refused) {
            ASSERT_TRUE(editor.form.error);
            EXPECT_TRUE(said(editor.form).starts_with(*c.refused)) << said(editor.form);
            EXPECT_EQ(rows.size(), 1u);
            // The site is trimmed in the editor even when OK is refused, so " \t " comes back as
            // nothing while "new .test" keeps its inner space.
            EXPECT_EQ(editor.site, std::string(platform::trim_unicode_space(c.site)));
            continue;
        }
        // An edit replaces its row without adding one or moving the selection, and the agent and
        // the count of 5 come back through the form unchanged.
        if (c.editing) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].rule.user_agent, "Agent/1");
            EXPECT_EQ(rows[0].connections, 5u);
            EXPECT_FALSE(selected);
        } else {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1].rule.site, "new.test");
            EXPECT_FALSE(rows[1].connections) << "the count is off";
            EXPECT_EQ(selected, 1u) << "a new rule is last and selected";
        }
    }
}

TEST(SiteRuleEditor, NoProxyDropsTheProxyLogin) {
    std::vector<SiteRuleRow> rows;
    std::optional<std::size_t> selected;
    SiteRuleEditor editor{std::nullopt, "p.test", site_rule_form({}, 8, 32), std::nullopt};
    // The login is filled in together with the no-proxy choice, as happens when a user types it
    // first and then changes the mode.
    editor.form.proxy_mode = ProxyMode::NoProxy;
    editor.form.proxy_user = "u";
    editor.form.proxy_password = "p";
    // Stopping here on a refusal matters, because the next lines read rows[0], which exists only
    // after a successful OK.
    ASSERT_TRUE(accept_site_rule(rows, selected, editor, 32)) << said(editor.form);
    EXPECT_EQ(rows[0].rule.proxy, std::optional<std::string>(""));
    EXPECT_TRUE(rows[0].rule.proxy_user.empty());
    EXPECT_TRUE(rows[0].rule.proxy_pass.empty());
}

// An edit keeps the row it began from: it replaces that row where it now is, or is appended (and selected)
// when the row has gone; the row itself never counts as a duplicate of the edit.
TEST(SiteRuleEditor, AStaleEditLandsOnTheRowItBeganFrom) {
    struct Case {
        std::string name;
        // Runs between opening the editor and OK, standing for whatever else changed the rows in
        // the meantime.
        std::function<void(std::vector<SiteRuleRow>&)> meanwhile;
        std::vector<std::string> sites;  // the sites after OK
        std::optional<std::size_t> selected;
    } cases[] = {
        {"nothing changed",
         [](std::vector<SiteRuleRow>&) {},
         {"a.test", "edited.test", "c.test"},
         std::nullopt},
        {"a row above went",
         [](std::vector<SiteRuleRow>& rows) { rows.erase(rows.begin()); },
         {"edited.test", "c.test"},
         std::nullopt},
        {"a row came above",
         [](std::vector<SiteRuleRow>& rows) {
             // The new row pushes b.test from position 1 to 2, so an edit that trusted its old
             // position would overwrite a.test.
             rows.insert(rows.begin(), {agent_rule("z.test", "Z/1"), {}});
         },
         {"z.test", "a.test", "edited.test", "c.test"},
         std::nullopt},
        {"the row itself went",
         [](std::vector<SiteRuleRow>& rows) { rows.erase(rows.begin() + 1); },
         {"a.test", "c.test", "edited.test"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle row is the one edited, so that rows can come or go on either side of it, and
        // it alone has a count to follow through.
        std::vector<SiteRuleRow> rows{{agent_rule("a.test", "A/1"), {}},
                                      {agent_rule("b.test", "B/1"), 4},
                                      {agent_rule("c.test", "C/1"), {}}};
        std::optional<std::size_t> selected;
        // The editor takes its copy of row 1 now, before the rows change.
        SiteRuleEditor editor = edit_site_rule_editor(rows, 1, 8, 32);
        EXPECT_EQ(editor.site, "b.test");
        EXPECT_EQ(editor.form.connections, "4");
        EXPECT_TRUE(editor.form.own_connections);
        // The site is renamed as well, so the row cannot be found again by the text in the editor;
        // only what the editor kept from the start identifies it.
        editor.site = "edited.test";
        c.meanwhile(rows);
        ASSERT_TRUE(accept_site_rule(rows, selected, editor, 32)) << said(editor.form);
        std::vector<std::string> sites;
        for (const SiteRuleRow& r : rows) sites.push_back(r.rule.site);
        EXPECT_EQ(sites, c.sites);
        // When b.test itself has gone, a.test and c.test remain, the edit is appended at position
        // 2 and that position is selected. In the other cases the selection is left unset.
        EXPECT_EQ(selected, c.selected);
        const auto edited = std::ranges::find(rows, std::string("edited.test"),
                                              [](const SiteRuleRow& r) { return r.rule.site; });
        ASSERT_NE(edited, rows.end());
        // The agent and the count come from the editor's copy, so they survive even when the row
        // was removed meanwhile.
        EXPECT_EQ(edited->rule.user_agent, "B/1");
        EXPECT_EQ(edited->connections, 4u);
    }
}

TEST(SiteRuleEditor, ANewRuleShowsTheDefaultCountSwitchedOff) {
    const SiteRuleEditor editor = new_site_rule_editor(12, 128);
    // An editor without a row is what marks a new rule.
    EXPECT_FALSE(editor.row);
    EXPECT_TRUE(editor.site.empty());
    EXPECT_EQ(editor.form.connections, "12");
    EXPECT_FALSE(editor.form.own_connections);
    EXPECT_FALSE(editor.form.download_form) << "a site rule offers the proxy login";
    struct Case {
        // Text that is no whole number gives the fallback of 16. 4294967295 is the largest value
        // 32 bits hold and is returned without a cap; one more gives 16 instead of wrapping to 0.
        std::string text;
        std::uint32_t expected;
    } cases[] = {{"12", 12},
                 {"+7", 7},
                 {"", 16},
                 {"+", 16},
                 {"1 2", 16},
                 {"4294967296", 16},
                 {"4294967295", 4294967295u}};
    for (const Case& c : cases)
        EXPECT_EQ(site_rules_default_connections(c.text, 16), c.expected) << "\"" << c.text << "\"";
}

TEST(SiteRuleRows, EachRowShowsItsSixCells) {
    SiteRuleRow plain{agent_rule("a.test", ""), {}};
    SiteRuleRow full{agent_rule("b.test", "Agent/2"), 1234};
    full.rule.headers = {{"X-A", "1"}, {"X-B", "2"}};
    full.rule.browser_like = true;
    full.rule.proxy = "http://127.0.0.1:3128";
    SiteRuleRow no_proxy{agent_rule("c.test", ""), {}};
    no_proxy.rule.proxy = "";
    // These invisible marks isolate a left-to-right run, so that addresses and agents keep their
    // order inside a right-to-left interface.
    const std::string lri = "\u2066", pdi = "\u2069";
    EXPECT_EQ(site_rule_cells(plain), (std::vector<std::string>{lri + "a.test" + pdi, "", "", "", "", ""}));
    // The cells are site, count, agent, number of headers, browser-like and proxy, in that order.
    // Only the site, agent and proxy address are wrapped in the marks; the two headers show as "2"
    // and the count has no digit grouping.
    EXPECT_EQ(site_rule_cells(full),
              (std::vector<std::string>{lri + "b.test" + pdi, "1234", lri + "Agent/2" + pdi, "2", "Yes",
                                        lri + "http://127.0.0.1:3128" + pdi}));
    // The no-proxy text is the interface's own wording and not an address, so it goes without the
    // marks.
    EXPECT_EQ(site_rule_cells(no_proxy)[5], "No proxy");
}

}  // namespace
}  // namespace kzo::app
