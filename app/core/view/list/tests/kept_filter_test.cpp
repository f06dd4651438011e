/*
 * Checks that filtering the list with kept work gives the same rows as filtering it from scratch,
 * and that the kept work is really used. KeptFilter holds the lowered texts of a column and the
 * last result for one list at one revision; keep_for ties it to that list before
 * visible_download_ids runs with it. Other tests hand it a column made elsewhere, or a list it was
 * not kept for, and check which filter edits only narrow the previous one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/view/list/kept_filter.hpp"
#include "app/core/view/list/visible_rows.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using Ids = std::vector<std::uint64_t>;

// The names mix letter case, accents and an empty name, so that lowering and matching are put to
// work. Ids are one above the position: the item at position 2 has id 3.
std::vector<model::Item> sample_list() {
    const char* names[] = {"Holiday-Photos.zip",
                           "report.PDF",
                           "setup.exe",
                           "Ärger im Büro.mp4",
                           "holiday video.mkv",
                           "backup.tar",
                           "photos.ZIP",
                           "äRGER.txt",
                           "a",
                           "",
                           "Report2.pdf",
                           "setup-holiday.iso"};
    std::vector<model::Item> items;
    for (std::uint64_t i = 0; i < std::size(names); ++i) {
        model::Item item;
        item.id = i + 1;
        item.file_name = names[i];
        // Positions 0, 3, 6 and 9 get a description, so a filter on that column splits the list.
        item.description = i % 3 == 0 ? "Nightly Build" : "";
        item.status = static_cast<DownloadStatus>(i % 5);
        item.dest = "/dl/" + item.file_name;
        items.push_back(std::move(item));
    }
    return items;
}

// One edit of what the list shows.
using Edit = std::function<void(ListView&, TreeChoice&)>;

Edit type_name(std::string text) {
    // Sets the whole text of the filter, as a text field would hand it over; the text is copied
    // into the edit because it runs long after this call.
    return [text](ListView& v, TreeChoice&) { v.filters[kFileNameColumn] = ColumnFilter::contains(text); };
}

Edit choose_status(std::vector<std::string> choices) {
    return [choices](ListView& v, TreeChoice&) { v.filters[kStatusColumn] = ColumnFilter::one_of(choices); };
}

// The edits build on each other: view, tree, orders and kept filter live through the whole list,
// so a result kept by one step is what the next one starts from. Their order matters, as it makes
// steps that narrow alternate with steps that widen, sort, hide a column or change the tree.
TEST(KeptFilter, EveryEditGivesTheRowsAFullFilterGives) {
    const std::vector<model::Item> items = sample_list();
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"first letter", type_name("h")},
        {"second letter", type_name("ho")},
        {"third letter", type_name("hol")},
        {"upper case narrows the same", type_name("HOLI")},
        {"letter taken back", type_name("hol")},
        {"all taken back", type_name("")},
        {"a letter with an accent", type_name("ä")},
        {"its upper case", type_name("ÄR")},
        {"a letter in the middle", type_name("Är ")},
        {"typed over", type_name("p")},
        {"sorted by name",
         [](ListView& v, TreeChoice&) {
             v.sort = SortSpec{kFileNameColumn, true};
         }},
        {"narrowed while sorted", type_name("ph")},
        {"a status choice", choose_status({"Waiting", "Stopped", "Complete"})},
        {"a choice taken away", choose_status({"Stopped"})},
        {"a choice given back", choose_status({"Stopped", "Waiting"})},
        {"the description filtered",
         [](ListView& v, TreeChoice&) { v.filters[kDescriptionColumn] = ColumnFilter::contains("n"); }},
        {"the status column hidden", [](ListView& v, TreeChoice&) { v.visible[kStatusColumn] = false; }},
        {"shown again", [](ListView& v, TreeChoice&) { v.visible[kStatusColumn] = true; }},
        {"the tree's finished", [](ListView&, TreeChoice& t) { t.kind = TreeChoice::Kind::Finished; }},
        {"narrowed in the tree", type_name("pho")},
        {"the tree's all", [](ListView&, TreeChoice& t) { t.kind = TreeChoice::Kind::All; }},
        {"sorted the other way",
         [](ListView& v, TreeChoice&) {
             v.sort = SortSpec{kFileNameColumn, false};
         }},
        {"filters cleared", [](ListView& v, TreeChoice&) { v.filters = {}; }},
        {"a letter with no row", type_name("q")},
        {"more of it", type_name("qz")},
        {"sort off", [](ListView& v, TreeChoice&) { v.sort.reset(); }},
        {"a letter again", type_name("o")},
    };
    ListView view = default_list_view();
    TreeChoice tree;
    SortedOrders orders;
    KeptFilter kept;
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit(view, tree);
        const ListInput input{items, {}, tree, {}};
        // Revision and list stay the same throughout, so nothing kept is thrown away between the
        // edits.
        orders.keep_for(1, 0, items);
        kept.keep_for(1, 0, items);
        // The second call gets neither orders nor kept filter and therefore works everything out
        // anew; it is the measure for the first.
        EXPECT_EQ(visible_download_ids(input, view, {}, &orders, &kept), visible_download_ids(input, view));
    }
}

TEST(KeptFilter, ALetterAddedAsksOnlyTheRowsThatPassedAndMakesNoCellAgain) {
    const std::vector<model::Item> items = sample_list();
    // Counts how often a cell text is asked for, which shows whether kept texts were used; the
    // rows alone would look the same either way.
    std::size_t cells_made = 0;
    const CellText cells = [&](const model::Item& item, std::size_t column) {
        ++cells_made;
        return plain_cell_text(item, column);
    };
    ListView view = default_list_view();
    KeptFilter kept;
    kept.keep_for(1, 0, items);
    const ListInput input{items, {}, {}, {}};
    view.filters[kFileNameColumn] = ColumnFilter::contains("o");
    const Ids first = visible_download_ids(input, view, cells, nullptr, &kept);
    // 12 items and one filtered column make 12 cells.
    EXPECT_EQ(cells_made, items.size()) << "the column's cells are made once";
    view.filters[kFileNameColumn] = ColumnFilter::contains("ol");
    // "ol" is found in "Holiday-Photos.zip", "holiday video.mkv" and "setup-holiday.iso", ids 1, 5
    // and 12.
    EXPECT_EQ(visible_download_ids(input, view, cells, nullptr, &kept), (Ids{1, 5, 12}));
    EXPECT_EQ(cells_made, items.size()) << "nothing is made again for a letter";

    // Another list revision: the texts are made again from the list as it is now.
    std::vector<model::Item> renamed = items;
    // The new name contains "ol" once lowered, so id 2 must join the rows; texts kept from
    // revision 1 would miss it.
    renamed[1].file_name = "Old report.pdf";
    const ListInput changed{renamed, {}, {}, {}};
    kept.keep_for(2, 0, renamed);
    EXPECT_EQ(visible_download_ids(changed, view, cells, nullptr, &kept), (Ids{1, 2, 5, 12}));
    // The new revision costs one more full pass, 24 cells in all.
    EXPECT_EQ(cells_made, 2 * items.size());
}

TEST(KeptFilter, AResultKeptForOtherItemsIsNotUsed) {
    const std::vector<model::Item> items = sample_list();
    ListView view = default_list_view();
    view.filters[kFileNameColumn] = ColumnFilter::contains("setup");
    KeptFilter kept;
    kept.keep_for(1, 0, items);
    // Equal contents in another vector: a kept result belongs to the very items it was made for,
    // not to items that look the same.
    const std::vector<model::Item> copy = items;
    const ListInput input{copy, {}, {}, {}};
    EXPECT_FALSE(kept.kept_over(copy));
    // The rows are still right, since the filter then does its work without the kept result.
    EXPECT_EQ(visible_download_ids(input, view, {}, nullptr, &kept), (Ids{3, 12}));
}

TEST(KeptFilter, AColumnMadeElsewhereIsTakenOnlyForItsItemsAndWhenNoneIsKept) {
    const std::vector<model::Item> items = sample_list();
    // Adds the cell text for position p, not for an id; the column is built row by row in the
    // list's order.
    const auto names = [&](std::size_t p, std::string& out) { out += items[p].file_name; };
    auto made = std::make_shared<const LoweredColumn>(*lowered_column(items.size(), names));
    EXPECT_EQ(made->at(3), "ärger im büro.mp4") << "lowered where it was written";
    EXPECT_EQ(made->at(9), "");
    KeptFilter kept;
    kept.keep_for(1, 0, items);
    // One row short of the list, so its rows could not be matched to the items.
    auto short_one = std::make_shared<const LoweredColumn>(*lowered_column(items.size() - 1, names));
    EXPECT_FALSE(kept.take_column(kFileNameColumn, short_one)) << "made for another list";
    EXPECT_TRUE(kept.take_column(kFileNameColumn, made));
    // The first column taken stays; a second one is refused even if it is just as good.
    EXPECT_FALSE(kept.take_column(kFileNameColumn, made)) << "kept already";
    ListView view = default_list_view();
    view.filters[kFileNameColumn] = ColumnFilter::contains("HOLI");
    const ListInput input{items, {}, {}, {}};
    std::size_t cells_made = 0;
    const CellText counted = [&](const model::Item& item, std::size_t column) {
        ++cells_made;
        return plain_cell_text(item, column);
    };
    EXPECT_EQ(visible_download_ids(input, view, counted, nullptr, &kept), (Ids{1, 5, 12}));
    // Proves that the column handed over was searched, and also that the capitals in "HOLI" were
    // lowered to match it.
    EXPECT_EQ(cells_made, 0u) << "the column taken serves the filter";
    // A stop asked for ends the making with nothing.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(lowered_column(items.size(), names, &stop));
}

// An edit narrows when no row refused before can pass now. If only the rows that passed last time
// are asked again, a wrong yes here would lose rows, while a wrong no would only cost time.
TEST(KeptFilter, WhichEditsNarrowTheLastFilter) {
    struct Case {
        const char* what;
        ColumnFilter before, after;
        bool narrows;
    };
    // A text narrows when the new one contains the old one anywhere, in any letter case: "xab"
    // contains "ab", "ac" does not. A choice narrows when it keeps a part of the old choices. An
    // empty filter lets each row pass, so whatever follows it narrows. From a text to a choice the
    // answer is no, as the two can't be compared.
    const std::vector<Case> cases = {
        {"none to a text", {}, ColumnFilter::contains("a"), true},
        {"empty text to a choice", ColumnFilter::contains(""), ColumnFilter::one_of({"Stopped"}), true},
        {"a letter added at the end", ColumnFilter::contains("ab"), ColumnFilter::contains("abc"), true},
        {"a letter added in front", ColumnFilter::contains("ab"), ColumnFilter::contains("xab"), true},
        {"the case changed", ColumnFilter::contains("Ab"), ColumnFilter::contains("aB"), true},
        {"a letter taken back", ColumnFilter::contains("abc"), ColumnFilter::contains("ab"), false},
        {"typed over", ColumnFilter::contains("ab"), ColumnFilter::contains("ac"), false},
        {"a text cleared", ColumnFilter::contains("ab"), {}, false},
        {"a choice taken away", ColumnFilter::one_of({"a", "b"}), ColumnFilter::one_of({"b"}), true},
        {"a choice added", ColumnFilter::one_of({"b"}), ColumnFilter::one_of({"a", "b"}), false},
        {"a text to a choice", ColumnFilter::contains("a"), ColumnFilter::one_of({"a"}), false},
    };
    for (const Case& c : cases) {
        ListView before = default_list_view();
        ListView after = before;
        before.filters[kFileNameColumn] = c.before;
        after.filters[kFileNameColumn] = c.after;
        EXPECT_EQ(filters_narrow(before, after), c.narrows) << c.what;
    }
    ListView before = default_list_view();
    ListView after = before;
    // Neither view has a filter set, so the hidden column alone must be enough for a no.
    after.visible[kSizeColumn] = false;
    EXPECT_FALSE(filters_narrow(before, after)) << "a column hidden";
}

}  // namespace
}  // namespace kzo::app
