// The feeds window's edits carried out on a store: each says whether the store changed (which the core saves)
// and what to select next; an edit of a feed or rule that has gone, or one that changes nothing, leaves the
// store as it was; a rule's edit never takes back what the rule took.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/rss/rss_store_edit.hpp"

namespace kzo::app {
namespace {

// Feeds 1 and 2, rule 3 watching feed 1 and having taken one episode; next id 4.
model::RssStore two_feeds() {
    model::RssStore store;
    for (std::uint64_t id : {1, 2}) {
        model::Feed feed;
        feed.id = id;
        feed.url = "https://example.org/" + std::to_string(id) + ".xml";
        store.feeds.push_back(feed);
    }
    model::RssRule rule;
    rule.id = 3;
    rule.name = "Show";
    rule.enabled = true;
    rule.feeds = {1};
    // An episode already taken, so that the rule edits below can show it survives them.
    rule.done = {"1x1"};
    store.rules = {rule};
    // Feeds and rules draw ids from one counter: 1 and 2 went to the feeds and 3 to the rule, so
    // the next feed or rule added gets 4.
    store.next_id = 4;
    store.minutes = 30;
    return store;
}

// Starts from the stored rule 3 and runs `change` last, so a case can override anything, even the
// id, as the case of the missing rule does with 9.
model::RssRule edited_rule(const std::function<void(model::RssRule&)>& change) {
    model::RssRule rule = two_feeds().rules[0];
    rule.done.clear();  // what the window's copy may hold by then
    change(rule);
    return rule;
}

// The feed id stays 0 and the refusal none. Answers are compared field by field, so an edit that
// sets either of them unexpectedly fails its case.
RssEditAnswer answer(bool changed, std::optional<std::size_t> row = std::nullopt) {
    RssEditAnswer out;
    out.changed = changed;
    out.row = row;
    return out;
}

// The row and the id are different numbers: a third feed is added(true, 2, 4), row 2 with id 4.
RssEditAnswer added(bool changed, std::size_t row, std::uint64_t feed) {
    RssEditAnswer out = answer(changed, row);
    out.feed = feed;
    return out;
}

RssEditAnswer refused(FeedRefusal why) {
    RssEditAnswer out;
    out.refused = why;
    return out;
}

struct Case {
    const char* name;
    RssEdit edit;
    RssEditAnswer answer;
    // Changes a second fresh store into the expected one; an empty function means that the edit
    // must leave the store as it was.
    std::function<void(model::RssStore&)> after;  // the store's change, from two_feeds()
};

// Each case gets its own stores, so no case sees another's edit and their order does not matter.
// Comparing whole stores also catches a change to a field that the case does not mention.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::RssStore store = two_feeds();
        model::RssStore expected = two_feeds();
        c.after(expected);
        EXPECT_EQ(apply_rss_edit(store, c.edit), c.answer);
        EXPECT_EQ(store, expected);
    }
}

// An answer written {} is the default one: nothing changed, no row to select and no refusal. An
// interval under five minutes gets it too, since a refusal is kept for addresses.
TEST(RssStoreEdit, FeedEditsAndTheIntervalAnswerWhetherTheStoreChangedAndWhatToSelect) {
    check({
        {"a new address is appended and read",
         {AddFeedEdit{" https://example.org/new.xml "}},
         added(true, 2, 4),
         [](model::RssStore& s) {
             model::Feed feed;
             feed.id = 4;
             feed.url = "https://example.org/new.xml";
             s.feeds.push_back(feed);
             s.next_id = 5;
         }},
        {"a listed address is selected, not added",
         {AddFeedEdit{"https://example.org/2.xml"}},
         added(false, 1, 2),
         [](model::RssStore&) {}},
        {"no web address is refused",
         {AddFeedEdit{"example.org/feed"}},
         refused(FeedRefusal::NotWeb),
         [](model::RssStore&) {}},
        {"a removed feed leaves its rule off",
         {RemoveFeedEdit{1}},
         answer(true, 0),
         [](model::RssStore& s) {
             // Feed 1 was row 0, so feed 2 moves up into that row and is the one selected. Rule 3
             // watched feed 1 alone, so it ends with no feeds, switched off and marked.
             s.feeds.erase(s.feeds.begin());
             s.rules[0].feeds.clear();
             s.rules[0].enabled = false;
             s.rules[0].feeds_gone = true;
         }},
        {"a feed that has gone", {RemoveFeedEdit{9}}, {}, [](model::RssStore&) {}},
        {"five minutes or more",
         {MinutesEdit{"45"}},
         answer(true),
         [](model::RssStore& s) { s.minutes = 45; }},
        {"under five minutes", {MinutesEdit{"4"}}, {}, [](model::RssStore&) {}},
    });
}

// The edit that changes nothing still differs from the stored rule in its emptied `done`, so it
// also shows that this difference alone does not count as a change.
TEST(RssStoreEdit, RuleEditsAnswerWhetherTheStoreChangedAndWhatToSelect) {
    check({
        {"a new rule takes the next id",
         {NewRuleEdit{"New rule"}},
         answer(true, 1),
         [](model::RssStore& s) {
             model::RssRule rule;
             rule.id = 4;
             rule.name = "New rule";
             rule.enabled = true;
             s.rules.push_back(rule);
             s.next_id = 5;
         }},
        {"a deleted rule", {DeleteRuleEdit{3}}, answer(true), [](model::RssStore& s) { s.rules.clear(); }},
        {"a rule that has gone", {DeleteRuleEdit{9}}, {}, [](model::RssStore&) {}},
        {"a rule's edit keeps what it took",
         {RuleEdit{edited_rule([](model::RssRule& r) {
             r.must = "1080p";
             r.feeds = {2, 1};
         })}},
         answer(true),
         [](model::RssStore& s) {
             // Only the words and the feeds change, the feeds in the edit's order. `done` stays
             // {"1x1"} here although the edit carries an empty list.
             s.rules[0].must = "1080p";
             s.rules[0].feeds = {2, 1};
         }},
        {"a rule's edit that changes nothing",
         {RuleEdit{edited_rule([](model::RssRule&) {})}},
         {},
         [](model::RssStore&) {}},
        {"an edit of a rule that has gone",
         {RuleEdit{edited_rule([](model::RssRule& r) { r.id = 9; })}},
         {},
         [](model::RssStore&) {}},
    });
}

}  // namespace
}  // namespace kzo::app
