#pragma once
// The RSS feeds window's changes as values: the window only reads the store and sends each change it makes
// (a feed added or removed, the check interval typed, a rule made, deleted or edited); the core carries it
// out on its store with the rules of rss_edits.hpp and rss_rules.hpp, saves the store when it changed, and
// answers what the window selects and reads next.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/core/view/rss/rss_edits.hpp"
#include "model/rss_store.hpp"

namespace kzo::app {

// "Add feed" with the address box's text.
struct AddFeedEdit {
    std::string typed;
};
// "Remove" (or Delete in the list) on a feed.
struct RemoveFeedEdit {
    std::uint64_t feed = 0;
};
// The check interval's box as it reads after this frame's typing.
struct MinutesEdit {
    std::string box;
};
// "New rule", named as the window shows it.
struct NewRuleEdit {
    std::string name;
};
// "Delete" (or Delete in the list) on a rule.
struct DeleteRuleEdit {
    std::uint64_t rule = 0;
};
// The rule of `rule.id` as its editor left it: on or off, its name, words, episodes, folder, ticks and their
// mark. What the rule took (`done`) stays the store's: the feeds' work keeps it.
struct RuleEdit {
    model::RssRule rule;
};

struct RssEdit {
    std::variant<AddFeedEdit, RemoveFeedEdit, MinutesEdit, NewRuleEdit, DeleteRuleEdit, RuleEdit> change;
};

// What an edit answers. `row`: the row to select after it (the feed added or found, the feed or rule after
// the removed one, the new rule), none for an edit that moves no selection or leaves no row.
struct RssEditAnswer {
    bool changed = false;  // the store changed (the core saved it)
    std::optional<std::size_t> row;
    std::uint64_t feed = 0;              // AddFeedEdit: the id of the feed added or found
    std::optional<FeedRefusal> refused;  // AddFeedEdit: why the text is no feed's address
    bool operator==(const RssEditAnswer&) const = default;
};

// The edit carried out on `store`; an edit of a feed or rule that is gone changes nothing.
RssEditAnswer apply_rss_edit(model::RssStore& store, const RssEdit& edit);

}  // namespace kzo::app
