/*
 * Checks the rows and the context menus of the categories tree against a fake window model, with
 * no window open. Each test fills the fake with downloads, queues or settings, calls tree_rows or
 * tree_menu, and looks the result up by its English label. The model and the layout are both
 * handed in, so a test changes either one and calls again to see what that change does. Queues are
 * named by their position in the loaded list throughout.
 */
#include "app/window/main/categories_tree.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;
using VK = model::ViewFilter::Kind;
using K = app::CommandKind;

// The pointer goes into the caller's vector, so that vector has to outlive it and stay unchanged.
// Null means no row has the label, which the tests also use to prove that a row is hidden.
const TreeRow* row_labelled(const std::vector<TreeRow>& rows, std::string_view label) {
    const auto it = std::ranges::find(rows, label, &TreeRow::label);
    return it == rows.end() ? nullptr : &*it;
}

model::Queue queue(std::string name, bool sync = false) {
    model::Queue q;
    q.name = std::move(name);
    q.sync = sync;
    return q;
}

// An edit without a name gives the category no new caption; the deleted flag works apart from the
// name.
model::BuiltinEdit builtin(model::Category category, std::optional<std::string> name, bool deleted) {
    model::BuiltinEdit e;
    e.category = {category, 0};
    e.name = std::move(name);
    e.deleted = deleted;
    return e;
}

// The branches count what the door's list holds; the queues are the list's, the synchronized one badged.
TEST(CategoriesTree, RowsCountTheListAndShowItsQueues) {
    testing::FakeWindowModel door;
    door.add(1, S::Complete, "a.zip");
    door.add(2, S::Stopped, "b.zip");
    door.add(3, S::Downloading, "c.mp3");
    // Loading replaces the whole list, so the present items and next id are passed back in to keep
    // the three downloads while the queues change.
    door.state.load(door.state.items(), {queue("Main"), queue("Synchronization", true), queue("Night")},
                    door.state.next_id());
    LayoutState state;
    // Just the fourth branch, the one with the queues, is open; the categories sit under the
    // first, which the second half of the test opens.
    state.branches = {false, false, false, true};
    state.view = {VK::Finished, {}, 0};
    const std::vector<TreeRow> rows = tree_rows(door, state);
    const TreeRow* all = row_labelled(rows, "All Downloads");
    const TreeRow* unfinished = row_labelled(rows, "Unfinished");
    const TreeRow* finished = row_labelled(rows, "Finished");
    ASSERT_TRUE(all && unfinished && finished);
    EXPECT_EQ(all->count, 3u);
    // The stopped and the downloading item both count as unfinished, 2 of the 3; the complete one
    // makes up the rest.
    EXPECT_EQ(unfinished->count, 2u);
    EXPECT_EQ(finished->count, 1u);
    EXPECT_TRUE(finished->selected);
    EXPECT_FALSE(all->selected);
    EXPECT_EQ(all->expander, 0);
    EXPECT_EQ(row_labelled(rows, "Compressed"), nullptr) << "a closed branch shows no categories";
    const TreeRow* sync = row_labelled(rows, "Synchronization");
    ASSERT_TRUE(sync && row_labelled(rows, "Night"));
    EXPECT_TRUE(sync->badge);
    // The key holds the queue's place counted from 0: "Synchronization" is second of the three, so
    // 1.
    EXPECT_EQ(sync->key, (model::ViewFilter{VK::Queue, {}, 1}));

    // A renamed built-in category shows its new name, a deleted one none.
    door.change_settings([](model::Settings& s) {
        // Edits apply by category, so "Compressed", which has none, keeps its built-in caption
        // below.
        s.builtin_categories = {builtin(model::Category::Music, "Songs", false),
                                builtin(model::Category::Video, std::nullopt, true)};
    });
    state.branches = {true, false, false, false};
    const std::vector<TreeRow> open = tree_rows(door, state);
    EXPECT_NE(row_labelled(open, "Songs"), nullptr);
    EXPECT_EQ(row_labelled(open, "Music"), nullptr);
    EXPECT_EQ(row_labelled(open, "Video"), nullptr);
    EXPECT_NE(row_labelled(open, "Compressed"), nullptr);
}

// A queue's menu starts what rests and stops what runs; the two built-in queues cannot be deleted.
TEST(CategoriesTree, TheQueueMenuFollowsWhetherTheQueueRuns) {
    testing::FakeWindowModel door;
    door.state.load(door.state.items(),
                    {queue("Main"), queue("Synchronization"), queue("Night"), queue("Day")},
                    door.state.next_id());
    // The flags line up with the queues by position: "Main" and "Night" run, the other two rest.
    door.state.queue_running = {true, false, true, false};
    const auto enabled = [&](std::size_t queue, std::string_view label) {
        ContextTarget target{ContextTarget::Kind::TreeRow, std::nullopt, true,
                             model::ViewFilter{VK::Queue, {}, queue}};
        const MainMenu m = tree_menu(door, target);
        // A label that is missing fails the test and then reads as disabled, so the end iterator
        // is never dereferenced.
        const auto it = std::ranges::find(m.entries, label, &menu::MenuEntry::label);
        EXPECT_NE(it, m.entries.end()) << label;
        return it != m.entries.end() && it->enabled;
    };
    struct Case {
        std::size_t queue;
        bool start, stop, remove;
    };
    // Start is the opposite of running and Stop follows it. Delete needs more than a place after
    // the first two: "Night" at 2 is refused while it runs, and "Day" at 3, which rests, can go.
    for (const Case c : {Case{0, false, true, false}, Case{1, true, false, false},
                         Case{2, false, true, false}, Case{3, true, false, true}}) {
        EXPECT_EQ(enabled(c.queue, "Start now"), c.start) << c.queue;
        EXPECT_EQ(enabled(c.queue, "Stop"), c.stop) << c.queue;
        EXPECT_EQ(enabled(c.queue, "Delete"), c.remove) << c.queue;
        EXPECT_TRUE(enabled(c.queue, "Create new queue"));
    }
    // A queue the list no longer has offers only a new one.
    EXPECT_FALSE(enabled(9, "Edit queue"));
    EXPECT_TRUE(enabled(9, "Create new queue"));

    ContextTarget category{ContextTarget::Kind::TreeRow, std::nullopt, true,
                           model::ViewFilter{VK::Cat, model::CategoryKind{model::Category::General, 0}, 0}};
    const MainMenu general = tree_menu(door, category);
    const auto remove = std::ranges::find(general.entries, "Delete", &menu::MenuEntry::label);
    ASSERT_NE(remove, general.entries.end());
    EXPECT_FALSE(remove->enabled) << "the General category stays";
    // An entry holds an action that the menu it came from turns into a command, so the lookup goes
    // through the same menu object. A category's first entry browses.
    EXPECT_EQ(general.command_of(general.entries[0].action).kind, K::Browse);
}

}  // namespace
}  // namespace kzo::window
