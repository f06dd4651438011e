#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/core/view/list/list_state.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

const model::Item* scan_url(const ListState& list, const std::string& url) {
    for (const model::Item& item : list.items())
        if (item.url == url) return &item;
    return nullptr;
}

const model::Item* scan_dest(const ListState& list, const fs::path& dest) {
    for (const model::Item& item : list.items())
        if (item.dest == dest) return &item;
    return nullptr;
}

const model::Item* scan_id(const ListState& list, std::uint64_t id) {
    for (const model::Item& item : list.items())
        if (item.id == id) return &item;
    return nullptr;
}

// Few addresses and names, so that several downloads share one and the first of them must be found.
std::string some_url(std::mt19937& random) {
    return "http://127.0.0.1:9/" + std::to_string(random() % 12) + ".bin";
}
// Some spelt with a doubled slash, which names the same file.
fs::path some_dest(std::mt19937& random) {
    const std::string folder = random() % 4 ? "/downloads/" : "/downloads//";
    return fs::path(folder + std::to_string(random() % 12) + ".bin");
}

// The look-ups by id, address and destination answer what a scan of the list answers, whatever series of
// adds, removals, renames, address changes and reorders came before.
TEST(ListIndex, AgreesWithAScanAfterAnySeriesOfChanges) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        ListState list;
        list.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(2); });
        for (int step = 0; step < 400; ++step) {
            const unsigned what = random() % 10;
            if (what < 4 || list.items().empty()) {
                model::Item item;
                item.id = list.take_next_id();
                item.url = some_url(random);
                item.dest = some_dest(random);
                const std::uint64_t id = item.id;
                list.add_item(std::move(item));
                if (random() % 2) list.append_to_queue(random() % 2, id);
            } else if (what < 6) {
                const std::uint64_t id = list.items()[random() % list.items().size()].id;
                ASSERT_TRUE(list.remove_item(id));
            } else if (what < 8) {
                list.edit(list.items()[random() % list.items().size()].id, [&](model::Item& item) {
                    item.dest = some_dest(random);
                    if (random() % 2) item.url = some_url(random);
                });
            } else if (what < 9) {
                list.edit_items([&](std::vector<model::Item>& items) {
                    std::shuffle(items.begin(), items.end(), random);
                    return true;
                });
            }
            const std::string url = some_url(random);
            const fs::path dest = some_dest(random);
            const std::uint64_t id = 1 + random() % (list.next_id() + 1);
            ASSERT_EQ(list.first_with_url(url), scan_url(list, url)) << url;
            ASSERT_EQ(list.first_with_dest(dest), scan_dest(list, dest)) << dest;
            ASSERT_EQ(list.find_item(id), scan_id(list, id)) << id;
            ASSERT_EQ(std::as_const(list).find_item(id), scan_id(list, id)) << id;
        }
    }
}

// A request that only added downloads is told apart from one that changed anything else.
TEST(ListIndex, AWatchTellsAddsAloneFromOtherChanges) {
    ListState list;
    list.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(2); });
    std::uint64_t watch = list.watch_changes();
    model::Item item;
    item.id = list.take_next_id();
    list.add_item(item);
    list.append_to_queue(1, item.id);
    auto changes = list.adds_and_removals_since(watch);
    ASSERT_TRUE(changes);
    const std::vector<AddedDownload>& added = changes->added;
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front().id, item.id);
    EXPECT_EQ(added.front().queue, std::optional<std::size_t>(1));
    EXPECT_TRUE(list.list_unsaved());

    watch = list.watch_changes();
    EXPECT_EQ(list.adds_and_removals_since(watch)->added.size(), 0u);
    const std::uint64_t older = item.id;
    item.id = list.take_next_id();
    list.add_item(item);
    // An edit of what was added since is still an add; an edit of an older download is not.
    list.edit(item.id, [](model::Item& held) { held.description = "edited"; });
    ASSERT_TRUE(list.adds_and_removals_since(watch));
    EXPECT_EQ(list.adds_and_removals_since(watch)->added.size(), 1u);
    list.edit(older, [](model::Item& held) { held.description = "edited"; });
    EXPECT_FALSE(list.adds_and_removals_since(watch));
}

// The list counts as held by the journal only while every change since the last hand-over went to it.
TEST(ListIndex, TheJournalCoversTheListOnlyWhileEveryChangeWentToIt) {
    ListState list;
    list.mark_list_saved(list.list_revision());
    const std::uint64_t from = list.list_revision();
    model::Item item;
    item.id = list.take_next_id();
    list.add_item(item);
    EXPECT_FALSE(list.only_journaled_unsaved());
    list.mark_journaled(from, list.list_revision());
    EXPECT_TRUE(list.only_journaled_unsaved());
    // A change the journal does not hold, even one journaled after it, leaves the list to the whole write.
    list.edit(item.id, [](model::Item& held) { held.description = "edited"; });
    const std::uint64_t later = list.list_revision();
    item.id = list.take_next_id();
    list.add_item(item);
    list.mark_journaled(later, list.list_revision());
    EXPECT_FALSE(list.only_journaled_unsaved());
    list.mark_list_saved(list.list_revision());
    EXPECT_FALSE(list.only_journaled_unsaved());
    EXPECT_FALSE(list.list_unsaved());
}

}  // namespace
}  // namespace kzo::app
