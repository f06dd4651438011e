#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/view/list/list_state.hpp"

namespace kzo::app {
namespace {

// Three downloads; 1 and 2 in the first queue, 3 in the second, the third queue empty.
ListState three_in_queues() {
    ListState list;
    list.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(3); });
    for (std::uint64_t id = 1; id <= 3; ++id) {
        model::Item item;
        item.id = list.take_next_id();
        list.add_item(item);
    }
    list.edit_queues([](std::vector<model::Queue>& queues) {
        queues[0].items = {1, 2};
        queues[1].items = {3};
    });
    return list;
}

using Members = std::vector<std::vector<std::uint64_t>>;

Members members(const ListState& list) {
    Members out;
    for (const model::Queue& queue : list.queues()) out.push_back(queue.items);
    return out;
}

struct ChangeCase {
    const char* name;
    std::function<bool(ListState&)> change;
    bool answer;
    bool moves_revision;
    Members after;
};

// The queues' changers, each with what it answers, whether it moves the revision and the queues after it.
std::vector<ChangeCase> queue_cases() {
    return {
        {"a move takes the download out of its queue",
         [](ListState& l) { return l.move_to_queue(1, 1); },
         true,
         true,
         {{2}, {3, 1}, {}}},
        {"a move into the queue it is in keeps its place",
         [](ListState& l) { return l.move_to_queue(1, 0); },
         true,
         true,
         {{1, 2}, {3}, {}}},
        {"a move of a download in no queue adds it",
         [](ListState& l) { return l.move_to_queue(9, 2); },
         true,
         true,
         {{1, 2}, {3}, {9}}},
        {"no such queue: nothing moves",
         [](ListState& l) { return l.move_to_queue(1, 3); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"out of its queues",
         [](ListState& l) { return l.remove_from_queues(2); },
         true,
         true,
         {{1}, {3}, {}}},
        {"out of no queue is no change",
         [](ListState& l) { return l.remove_from_queues(9); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"a queue edit",
         [](ListState& l) {
             l.edit_queues([](std::vector<model::Queue>& q) { q.pop_back(); });
             return true;
         },
         true,
         true,
         {{1, 2}, {3}}},
    };
}

// The layout's and the downloads' changers; none of them touches the queues.
std::vector<ChangeCase> other_cases() {
    return {
        {"the layout held already is no change",
         [](ListState& l) { return l.set_layout(l.layout); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"another layout",
         [](ListState& l) {
             model::Layout next = l.layout;
             next.sort = std::pair<std::uint32_t, bool>{2, false};
             return l.set_layout(next);
         },
         true,
         true,
         {{1, 2}, {3}, {}}},
        {"a pass that changed nothing",
         [](ListState& l) { return l.edit_items([](std::vector<model::Item>&) { return false; }); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"a pass that changed a download",
         [](ListState& l) {
             return l.edit_items([](std::vector<model::Item>& items) {
                 items[1].description = "seen";
                 return true;
             });
         },
         true,
         true,
         {{1, 2}, {3}, {}}},
        {"a held download left as it was",
         [](ListState& l) { return l.edit_if(2, [](model::Item&) { return false; }); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"an edit of a download there is not",
         [](ListState& l) { return l.edit(9, [](model::Item& item) { item.description = "lost"; }); },
         false,
         false,
         {{1, 2}, {3}, {}}},
        {"a change of a download there is not, even one that says it changed",
         [](ListState& l) {
             return l.edit_if(9, [](model::Item& item) {
                 item.description = "lost";
                 return true;
             });
         },
         false,
         false,
         {{1, 2}, {3}, {}}},
    };
}

// Each changer moves the revision exactly when it changed what the list file holds, and says so.
TEST(ListChanges, EachChangerMovesTheRevisionOnlyWhenItChangedTheList) {
    std::vector<ChangeCase> cases = queue_cases();
    std::ranges::move(other_cases(), std::back_inserter(cases));
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListState list = three_in_queues();
        list.mark_list_saved(list.list_revision());
        const std::uint64_t before = list.list_revision();
        EXPECT_EQ(c.change(list), c.answer);
        EXPECT_EQ(list.list_revision() != before, c.moves_revision);
        EXPECT_EQ(list.list_unsaved(), c.moves_revision);
        EXPECT_EQ(members(list), c.after);
    }
}

// An edit keeps the download's id whatever the change did to it, and counts as more than an add.
TEST(ListChanges, AnEditKeepsTheIdAndIsNoAdd) {
    ListState list = three_in_queues();
    const std::uint64_t watch = list.watch_changes();
    list.edit(2, [](model::Item& item) {
        item.id = 7;
        item.description = "renamed";
    });
    EXPECT_TRUE(list.edit_if(3, [](model::Item& item) {
        item.id = 8;
        return true;
    }));
    ASSERT_NE(list.find_item(2), nullptr);
    EXPECT_EQ(list.find_item(2)->description, "renamed");
    EXPECT_NE(list.find_item(3), nullptr);
    EXPECT_EQ(list.find_item(7), nullptr);
    EXPECT_EQ(list.find_item(8), nullptr);
    EXPECT_FALSE(list.adds_and_removals_since(watch)) << "an edit is a change the journal does not take";
}

// A download added since the watch began is still an add whatever its start changed of it; the journal takes
// it as it is then. Another download's change is more than an add.
TEST(ListChanges, AStartedAddIsStillAnAdd) {
    ListState list = three_in_queues();
    const std::uint64_t watch = list.watch_changes();
    model::Item item;
    item.id = list.take_next_id();
    list.add_item(item);
    list.set_status(item.id, model::DownloadStatus::Downloading, "started");
    list.edit(item.id, [](model::Item& started) { started.description = "started"; });
    const auto changes = list.adds_and_removals_since(watch);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->added.size(), 1u);
    EXPECT_EQ(changes->added.front().id, item.id);
    list.set_status(1, model::DownloadStatus::Downloading, "started");
    EXPECT_FALSE(list.adds_and_removals_since(watch));
}

// The settings and the secrets' references are saved with the list: their changers make it due.
TEST(ListChanges, TheSettingsSwapAndTheSecretsReferencesMakeTheListDue) {
    for (const auto& change :
         {std::function<void(ListState&)>([](ListState& l) { l.settings_swapped(); }),
          std::function<void(ListState&)>([](ListState& l) { l.secret_references_changed(); })}) {
        ListState list = three_in_queues();
        list.mark_list_saved(list.list_revision());
        const std::uint64_t watch = list.watch_changes();
        change(list);
        EXPECT_TRUE(list.list_unsaved());
        EXPECT_FALSE(list.adds_and_removals_since(watch));
    }
}

}  // namespace
}  // namespace kzo::app
