/*
 * Applies one edit request to the store and answers whether it changed, which row to select and,
 * for a new feed, its id or the refusal. Requests name feeds and rules by id, and the index is
 * looked up when the edit is applied, so rows that moved meanwhile do not misdirect it. An id that
 * is no longer there gives a default answer and leaves the store alone.
 */
#include "app/core/view/rss/rss_store_edit.hpp"

#include <algorithm>
#include <vector>

#include "app/core/view/rss/rss_rules.hpp"

namespace kzo::app {

namespace {

template <class T>
std::optional<std::size_t> index_of(const std::vector<T>& rows, std::uint64_t id) {
    // The projection on `id` lets one template serve both feeds and rules; the first match wins.
    const auto at = std::ranges::find(rows, id, &T::id);
    if (at == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(at - rows.begin());
}

RssEditAnswer answer(bool changed, std::optional<std::size_t> row = std::nullopt) {
    RssEditAnswer out;
    out.changed = changed;
    out.row = row;
    return out;
}

RssEditAnswer carry_out(model::RssStore& store, const AddFeedEdit& edit) {
    const std::size_t before = store.feeds.size();
    const auto added = add_feed(store, edit.typed);
    RssEditAnswer out;
    if (!added) {
        out.refused = added.error();
        return out;
    }
    // add_feed also succeeds for an address already listed, so the change is read from the size.
    // The row and id are still returned, which lets the existing feed be selected.
    out = answer(store.feeds.size() != before, added->index);
    out.feed = added->id;
    return out;
}

RssEditAnswer carry_out(model::RssStore& store, const RemoveFeedEdit& edit) {
    const auto index = index_of(store.feeds, edit.feed);
    if (!index) return {};
    // The answer says changed even when the last feed goes and no row is left to select.
    return answer(true, remove_feed(store, *index));
}

RssEditAnswer carry_out(model::RssStore& store, const MinutesEdit& edit) {
    return answer(take_minutes(store, edit.box));
}

RssEditAnswer carry_out(model::RssStore& store, const NewRuleEdit& edit) {
    return answer(true, new_rule(store, edit.name));
}

RssEditAnswer carry_out(model::RssStore& store, const DeleteRuleEdit& edit) {
    const auto index = index_of(store.rules, edit.rule);
    if (!index) return {};
    return answer(true, delete_rule(store, *index));
}

RssEditAnswer carry_out(model::RssStore& store, const RuleEdit& edit) {
    const auto index = index_of(store.rules, edit.rule.id);
    if (!index) return {};
    model::RssRule& held = store.rules[*index];
    model::RssRule edited = edit.rule;
    // `done` belongs to the store, not to the edit: a copy taken earlier would overwrite what was
    // recorded since. It is copied before the comparison, so a difference in `done` alone does not
    // count as a change.
    edited.done = held.done;
    if (edited == held) return {};
    held = std::move(edited);
    return answer(true);
}

}  // namespace

RssEditAnswer apply_rss_edit(model::RssStore& store, const RssEdit& edit) {
    // The type held in the request picks the carry_out overload, so a new kind of edit does not
    // compile until it has one.
    return std::visit([&](const auto& change) { return carry_out(store, change); }, edit.change);
}

}  // namespace kzo::app
