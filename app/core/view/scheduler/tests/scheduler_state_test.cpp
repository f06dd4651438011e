/*
 * Drives the Scheduler's working copy without drawing anything: the merge of downloads, unapplied
 * edits, limit texts, queue names, adding and deleting. It also covers the row moves and selection
 * rules of the Files page and the date and time texts. Tests of the state start from a list with
 * the two built-in queues, so a queue added by name sits at index 2, the first that may be
 * deleted. Rules with many inputs are tables of named cases run through one parameterised test, so
 * a new case needs a row and no new code.
 */
#include "app/core/view/scheduler/scheduler_state.hpp"

#include <gtest/gtest.h>

#include "app/core/view/scheduler.hpp"
#include "model/load_at_start.hpp"
#include "model/regional.hpp"

namespace kzo::app {
namespace {

using Ids = std::vector<std::uint64_t>;

// The three inputs of the merge in call order, then the expected result. The name becomes part of
// the test's name, so GoogleTest allows only letters, digits and underscores in it and wants it
// unique within the table.
struct MergeCase {
    std::string name;
    Ids remembered, edited, current, merged;
};

class Merge : public ::testing::TestWithParam<MergeCase> {};

// Vectors are compared as a whole, so a wrong order fails as much as a missing or doubled id.
TEST_P(Merge, EditedOrderKeptGoneDroppedArrivalsAppended) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(merge_queue_items(c.remembered, c.edited, c.current), c.merged);
}

// Removal and arrival are told apart by the remembered ids. In the third case 2 is remembered and
// live but not edited, so it was removed in the window and stays out, while 4 was never remembered
// and is appended. In the fifth, 9 is in neither remembered nor current and is kept as an
// addition. In the last, 7 is both edited in and live, and must appear once, at its edited place.
INSTANTIATE_TEST_SUITE_P(
    Table, Merge,
    ::testing::Values(MergeCase{"MovedUpAndArrival", {1, 2, 3}, {3, 1, 2}, {1, 3, 5, 4}, {3, 1, 5, 4}},
                      MergeCase{"NothingChanged", {1, 2}, {2, 1}, {1, 2}, {2, 1}},
                      MergeCase{"RemovedInTheWindowStaysRemoved", {1, 2, 3}, {1, 3}, {1, 2, 3, 4}, {1, 3, 4}},
                      MergeCase{"GoneFromTheLiveQueue", {1, 2, 3}, {3, 2, 1}, {1, 3}, {3, 1}},
                      MergeCase{"AddedInTheWindowKept", {1}, {1, 9}, {1}, {1, 9}},
                      MergeCase{"EmptyEverything", {}, {}, {}, {}},
                      MergeCase{"ArrivalAlreadyEditedIn", {1}, {7, 1}, {1, 7}, {7, 1}}),
    [](const auto& param_info) { return param_info.param.name; });

// Builds a live list whose first two queues are built in; the given names follow from index 2 in
// their order.
ListState two_builtin_and(std::vector<std::string> more) {
    ListState list;
    list.load(list.items(), {model::builtin_queue(false), model::builtin_queue(true)}, list.next_id());
    for (std::string& name : more) {
        model::Queue q;
        q.name = std::move(name);
        q.files_at_once = 4;
        list.edit_queues([&](std::vector<model::Queue>& queues) { queues.push_back(std::move(q)); });
    }
    // One flag per queue, sized after the last queue has joined, so that the flags and queues have
    // equal length.
    list.queue_running.assign(list.queues().size(), false);
    return list;
}

TEST(SchedulerState, OpensUnchangedAndAppliesOnlyAnEdit) {
    ListState list = two_builtin_and({"Night"});
    // Set before the state is made, so 5 and 6 belong to the baseline.
    list.edit_queues([](std::vector<model::Queue>& queues) { queues[2].items = {5, 6}; });
    SchedulerState s = new_scheduler_state(list, model::default_settings());
    std::vector<SchedulerRequest> asked;
    apply_scheduler_edits(s, asked);
    EXPECT_TRUE(asked.empty()) << "a state just opened has nothing to apply";

    // Changes only the form's text; the edit is found because a snapshot writes the forms into its
    // queues before comparing.
    s.forms[2].files_at_once_text = "1";
    EXPECT_TRUE(has_unapplied_edits(s));
    apply_scheduler_edits(s, asked);
    ASSERT_EQ(asked.size(), 1u);
    const auto& snap = std::get<SchedulerRequest::Apply>(asked[0].what).snapshot;
    EXPECT_EQ(snap.queues[2].files_at_once, 1u);
    // The first Apply made its snapshot the new baseline, so this call appends nothing.
    apply_scheduler_edits(s, asked);
    EXPECT_EQ(asked.size(), 1u) << "applied once";

    // A move down and up again is no edit.
    ASSERT_TRUE(move_selected_rows(s.queues[2].items, {5, 6}, {5}, false));
    EXPECT_EQ(s.queues[2].items, (Ids{6, 5}));
    EXPECT_TRUE(has_unapplied_edits(s));
    // The rows are passed in the order left by the first move, {6, 5}. Moving 5 up restores {5,
    // 6}, and the comparison sees the contents, not that something was touched.
    ASSERT_TRUE(move_selected_rows(s.queues[2].items, {6, 5}, {5}, true));
    EXPECT_FALSE(has_unapplied_edits(s));
}

TEST(SchedulerState, LiveArrivalsJoinTheEndWithoutLightingApply) {
    ListState list = two_builtin_and({"Night"});
    list.edit_queues([](std::vector<model::Queue>& queues) { queues[2].items = {1, 2, 3}; });
    SchedulerState s = new_scheduler_state(list, model::default_settings());
    // Stands for a reordering in the window, made before the live queue loses 2 and gains 5 and 4.
    s.queues[2].items = {3, 1, 2};
    list.edit_queues([](std::vector<model::Queue>& queues) { queues[2].items = {1, 3, 5, 4}; });
    sync_scheduler_items(s, list.queues());
    // The same live change is merged into two lists: the edited {3,1,2} gives {3,1,5,4}, and the
    // applied {1,2,3} gives {1,3,5,4}. What still differs is the user's own reordering.
    EXPECT_EQ(s.queues[2].items, (Ids{3, 1, 5, 4}));
    EXPECT_EQ(s.applied.queues[2].items, (Ids{1, 3, 5, 4}));
    // With the reordering undone the copy matches the applied list, so nothing from the live
    // change is left to apply.
    s.queues[2].items = {1, 3, 5, 4};
    EXPECT_FALSE(has_unapplied_edits(s)) << "the arrival alone is no unapplied edit";
}

// A typed limit and the value the snapshot must hold for it.
struct LimitCase {
    std::string name;
    std::string mb_text;
    std::uint32_t mb;
};

class LimitTexts : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTexts, FallBackToTheValueAtOpeningAndNeverZero) {
    model::Settings settings = model::default_settings();
    // Differs from the member default of 200, so a fallback to that default instead of the value
    // at opening would fail.
    settings.limits_mb = 300;
    SchedulerState s = new_scheduler_state(two_builtin_and({}), settings);
    s.mb_text = GetParam().mb_text;
    EXPECT_EQ(take_scheduler_snapshot(s).limits_mb, GetParam().mb);
}

// "0" is readable and is raised to 1, whereas "12a3" and a number beyond 32 bits are unreadable
// and give the 300 from opening.
INSTANTIATE_TEST_SUITE_P(Table, LimitTexts,
                         ::testing::Values(LimitCase{"Digits", "123", 123}, LimitCase{"Zero", "0", 1},
                                           LimitCase{"Empty", "", 300}, LimitCase{"Letters", "12a3", 300},
                                           LimitCase{"Overflow", "99999999999", 300}),
                         [](const auto& param_info) { return param_info.param.name; });

// A typed name and whether it counts as taken.
struct NameCase {
    std::string name;
    std::string typed;
    bool taken;
};

class QueueNames : public ::testing::TestWithParam<NameCase> {};

// The non-ASCII name makes sure that case is folded beyond A to Z.
TEST_P(QueueNames, CaseAndBlanksDoNotMakeANameNew) {
    const ListState list = two_builtin_and({"Ünïcode Night"});
    EXPECT_EQ(queue_name_taken(list.queues(), GetParam().typed), GetParam().taken);
}

// A blank text trims to nothing and equals no queue's name, so it is reported as free; refusing it
// is left to add_named_queue.
INSTANTIATE_TEST_SUITE_P(Table, QueueNames,
                         ::testing::Values(NameCase{"BuiltIn", "Main download queue", true},
                                           NameCase{"OtherCase", "  MAIN DOWNLOAD QUEUE ", true},
                                           NameCase{"UnicodeCase", "ÜNÏCODE night", true},
                                           NameCase{"New", "Queue # 4", false},
                                           NameCase{"Blank", "   ", false}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(SchedulerState, NewQueueNamesTheFirstFreeNumberAndJoinsTheCopyOnly) {
    SchedulerState s = new_scheduler_state(two_builtin_and({"Queue # 3"}), model::default_settings());
    propose_new_queue(s);
    ASSERT_TRUE(s.pending_name);
    // Three queues exist, so counting starts at 4, which is free.
    EXPECT_EQ(*s.pending_name, "Queue # 4");
    // Taken despite blanks and case; the refused text replaces the proposal, keeping the user's
    // lower case.
    EXPECT_FALSE(add_named_queue(s, "  queue # 3 "));
    EXPECT_EQ(s.pending_name, std::optional<std::string>("queue # 3")) << "kept open with the trimmed text";
    EXPECT_FALSE(add_named_queue(s, "   "));
    EXPECT_TRUE(add_named_queue(s, " Nightly "));
    EXPECT_FALSE(s.pending_name);
    ASSERT_EQ(s.queues.size(), 4u);
    EXPECT_EQ(s.queues[3].name, "Nightly");
    EXPECT_EQ(s.queues[3].files_at_once, 4u);
    // Index 3 is the new queue. Before it joined, the same number meant the limits page.
    EXPECT_EQ(s.shown_page, 3u);
    EXPECT_FALSE(s.files_tab);
    // Forms are matched to queues by index, so the two vectors must grow together.
    EXPECT_EQ(s.forms.size(), s.queues.size());
}

TEST(SchedulerState, OnlyTheThirdQueueOnCanBeDeletedAndOnlyFromTheCopy) {
    SchedulerState s = new_scheduler_state(two_builtin_and({"Night"}), model::default_settings());
    // Pages 0 and 1 are the built-in queues; with three queues, page 3 is the limits page and has
    // no queue to delete.
    for (std::size_t page : {0u, 1u, 3u}) {
        show_scheduler_page(s, page);
        EXPECT_FALSE(may_delete_shown_queue(s)) << page;
        ask_delete_shown_queue(s);
        EXPECT_FALSE(s.pending_delete) << page;
    }
    show_scheduler_page(s, 2);
    ask_delete_shown_queue(s);
    ASSERT_TRUE(s.pending_delete);
    EXPECT_NE(s.pending_delete->text.find("Night"), std::string::npos);
    EXPECT_EQ(s.pending_delete->title, "Delete queue");
    answer_delete_queue(s, false);
    EXPECT_EQ(s.queues.size(), 3u);
    // The answer No has cleared the question, so it must be asked again before Yes can act.
    ask_delete_shown_queue(s);
    answer_delete_queue(s, true);
    EXPECT_EQ(s.queues.size(), 2u);
    EXPECT_EQ(s.forms.size(), 2u);
    // The page before the deleted queue is shown: 2 - 1 = 1.
    EXPECT_EQ(s.shown_page, 1u);
}

// Rows a..e as ids 1..5; each case the selected rows, the direction and the order after.
struct MoveCase {
    std::string name;
    Ids selected;
    bool up;
    bool enabled;
    Ids after;
};

// Each case checks both the enabled state of the move and the order it leaves.
class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, SelectedBlocksPassTheirUnselectedNeighbour) {
    const MoveCase& c = GetParam();
    const Ids rows{1, 2, 3, 4, 5};
    // An id without a download (99) keeps its slot.
    Ids items{1, 2, 99, 3, 4, 5};
    EXPECT_EQ(rows_can_move(rows, c.selected, c.up), c.enabled);
    // True even where the move is not enabled and the order stays: the result says that the rows
    // fit the queue, not that something moved.
    ASSERT_TRUE(move_selected_rows(items, rows, c.selected, c.up));
    Ids shown;
    for (std::uint64_t id : items)
        if (id != 99) shown.push_back(id);
    EXPECT_EQ(shown, c.after);
    // Visible rows are placed around the hidden id: moving 1 and 2 down gives {3, 1, 99, 2, 4, 5}.
    EXPECT_EQ(items[2], 99u);
}

// A selected row at the edge stays and does not block the others: in the last case 1 is already at
// the top while 3 passes 2. With 2 and 4 selected, each passes its own neighbour.
INSTANTIATE_TEST_SUITE_P(Table, Moves,
                         ::testing::Values(MoveCase{"FirstTwoDown", {1, 2}, false, true, {3, 1, 2, 4, 5}},
                                           MoveCase{"FirstTwoUp", {1, 2}, true, false, {1, 2, 3, 4, 5}},
                                           MoveCase{"SecondAndFourthUp", {2, 4}, true, true, {2, 1, 4, 3, 5}},
                                           MoveCase{"LastDown", {5}, false, false, {1, 2, 3, 4, 5}},
                                           MoveCase{"LastUp", {5}, true, true, {1, 2, 3, 5, 4}},
                                           MoveCase{"TopJoinedUp", {1, 3}, true, true, {1, 3, 2, 4, 5}}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(FilesPage, AMoveWithARowNotInTheQueueDoesNothingAndRemoveKeepsOrder) {
    Ids items{1, 2, 3};
    // Id 7 is among the rows but not in the queue, so the move is refused and the list stays as it
    // was.
    EXPECT_FALSE(move_selected_rows(items, {1, 7}, {1}, false));
    EXPECT_EQ(items, (Ids{1, 2, 3}));
    // The selection is given as {3, 1} to show that its order does not matter.
    remove_selected_rows(items, {3, 1});
    EXPECT_EQ(items, (Ids{2}));
}

TEST(FilesPage, SelectionByClicksKeysAndUpkeep) {
    const Ids rows{10, 20, 30, 40};
    FilesSelection s;
    update_files_selection(s, rows, 2, true, false);
    EXPECT_EQ(s.selected, (Ids{30})) << "Shift without an anchor takes the row alone";
    EXPECT_FALSE(s.anchor);
    // A plain click selects row 1 and makes it the anchor; the Shift click on row 3 then takes 1
    // to 3 and leaves the anchor where it is.
    update_files_selection(s, rows, 1, false, false);
    update_files_selection(s, rows, 3, true, false);
    EXPECT_EQ(s.selected, (Ids{20, 30, 40}));
    EXPECT_EQ(s.anchor, std::optional<std::size_t>(1));
    // The last flag toggles one row: 40 was selected and leaves, the rest stays.
    update_files_selection(s, rows, 3, false, true);
    EXPECT_EQ(s.selected, (Ids{20, 30}));
    keep_files_selection(s.selected, rows, std::nullopt);
    EXPECT_TRUE(s.selected.empty()) << "no cursor row, no selection";
    // An empty selection with a cursor takes the cursor's row.
    keep_files_selection(s.selected, rows, 2);
    EXPECT_EQ(s.selected, (Ids{30}));
    // 77 is not among the rows, as after a download has left the queue, and is dropped while 30
    // stays.
    s.selected = {30, 77};
    keep_files_selection(s.selected, rows, 2);
    EXPECT_EQ(s.selected, (Ids{30}));
}

// The time is given in seconds since midnight.
struct TextCase {
    std::string name;
    model::DateOrder order;
    bool clock24;
    std::uint32_t seconds;
    std::string date_time;
};

class DateTimeTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTimeTexts, InTheRegionalOrderAndClock) {
    const TextCase& c = GetParam();
    model::Regional r;
    r.order = c.order;
    r.clock24 = c.clock24;
    EXPECT_EQ(model::format_date_time(r, model::Date{2025, 3, 5}, c.seconds), c.date_time);
}

// On the 12-hour clock, hour 0 reads 12 AM and hour 12 reads 12 PM, and 21:41:07 becomes 9:41:07
// PM without a leading zero; the 24-hour clock pads to 09.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeTexts,
                         ::testing::Values(TextCase{"DayFirst24", model::DateOrder::Dmy, true,
                                                    9 * 3600 + 41 * 60 + 7, "05/03/2025 09:41:07"},
                                           TextCase{"MonthFirst12Evening", model::DateOrder::Mdy, false,
                                                    21 * 3600 + 41 * 60 + 7, "03/05/2025 9:41:07 PM"},
                                           TextCase{"YearFirst12Midnight", model::DateOrder::Ymd, false,
                                                    5 * 60 + 9, "2025-03-05 12:05:09 AM"},
                                           TextCase{"Noon12", model::DateOrder::Dmy, false, 12 * 3600,
                                                    "05/03/2025 12:00:00 PM"}),
                         [](const auto& param_info) { return param_info.param.name; });

// The negative year gives a date that starts with a minus sign. U+2066 and U+2069 enclose date and
// time separately, so right-to-left text around them cannot move the sign or reorder the digit
// groups.
TEST(WakeTimeText, DateAndTimeIsolatedLeftToRight) {
    model::Regional r;
    r.order = model::DateOrder::Ymd;
    r.clock24 = true;
    const std::string text = wake_time_text(r, model::Date{-44, 3, 15}, 8 * 3600);
    EXPECT_EQ(text, "The computer will be woken on \u2066-44-03-15\u2069 at \u206608:00:00\u2069");
}

}  // namespace
}  // namespace kzo::app
