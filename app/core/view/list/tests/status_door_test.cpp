/*
 * Checks that status changes and edits made through ListState carry their side effects: the error
 * text, the time of the last try, the debug line, the revision and the unsaved mark. The first
 * test runs a table of changes against a fake clock and a log capture. The others cover an id that
 * is not in the list and an edit that tries to change the id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/core/view/list/list_state.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using namespace std::chrono_literals;

// One change of status, with the item's state before it and what must be found after it. For a
// change to Error, why becomes the error text unless it is empty.
struct StatusCase {
    const char* name;
    DownloadStatus from;
    std::optional<std::string> error_before;
    DownloadStatus to;
    std::string why;
    std::optional<std::string> error_after;
    bool tried_now;    // the last try is the change's time
    std::string line;  // the debug line; empty: none
};

TEST(StatusDoor, EachChangeCarriesItsErrorItsLastTryAndItsLine) {
    const StatusCase cases[] = {
        {"a start clears the error", DownloadStatus::Error, "refused", DownloadStatus::Downloading, "started",
         std::nullopt, true, "download 4: [Error] -> [Downloading]: started"},
        {"a failed run keeps its start's time", DownloadStatus::Downloading, std::nullopt,
         DownloadStatus::Error, "Server said 404", "Server said 404", false,
         "download 4: [Downloading] -> [Error]: Server said 404"},
        {"a failure at once is a try", DownloadStatus::Stopped, std::nullopt, DownloadStatus::Error,
         "no address", "no address", true, "download 4: [Stopped] -> [Error]: no address"},
        {"an error without a text keeps the one shown", DownloadStatus::Downloading, "earlier",
         DownloadStatus::Error, "", "earlier", false, "download 4: [Downloading] -> [Error]"},
        {"a stop leaves the error", DownloadStatus::Downloading, "kept", DownloadStatus::Stopped,
         "by the user", "kept", false, "download 4: [Downloading] -> [Stopped]: by the user"},
        {"the same status again writes no line", DownloadStatus::Queued, std::nullopt, DownloadStatus::Queued,
         "again", std::nullopt, false, ""},
    };
    platform::FakeClock clock;
    for (const StatusCase& c : cases) {
        // A new list for each case keeps revisions and items of earlier cases out of the result.
        ListState list;
        list.clock = &clock;
        model::Item item;
        item.id = 4;
        item.status = c.from;
        item.error = c.error_before;
        item.last_try = "earlier try";
        list.add_item(item);
        // Read after add_item, so that a higher value later can only come from set_status.
        const std::uint64_t revision = list.list_revision();
        log::Capture capture;
        ASSERT_TRUE(list.set_status(4, c.to, c.why)) << c.name;
        const model::Item& changed = *list.find_item(4);
        EXPECT_EQ(changed.status, c.to) << c.name;
        EXPECT_EQ(changed.error, c.error_after) << c.name;
        // The time is stamped when a download starts, or when it fails without having been in
        // Downloading. A run that fails later keeps the time of its start.
        EXPECT_EQ(changed.last_try, c.tried_now ? model::time_text(clock.system_now()) : "earlier try")
            << c.name;
        // The revision rises even for Queued to Queued, the case that writes no line.
        EXPECT_GT(list.list_revision(), revision) << c.name;
        std::string lines;
        for (const log::Capture::Record& r : capture.records())
            if (r.target == "kzo_app::list" && r.level == log::Level::Debug) lines += r.message;
        EXPECT_EQ(lines, c.line) << c.name;
        // Moves the time on, so each case has a stamp of its own.
        clock.advance(1s);
    }
}

TEST(StatusDoor, NoSuchDownloadChangesNothing) {
    ListState list;
    const std::uint64_t revision = list.list_revision();
    EXPECT_FALSE(list.set_status(9, DownloadStatus::Stopped, "gone"));
    EXPECT_FALSE(list.edit(9, [](model::Item& item) { item.url = "x"; }));
    EXPECT_EQ(list.list_revision(), revision);
}

TEST(StatusDoor, AnEditKeepsTheIdAndIsSavedWithTheList) {
    ListState list;
    model::Item item;
    item.id = 3;
    item.url = "http://127.0.0.1:9/a";
    list.add_item(item);
    // Marks the list as saved first, so list_unsaved at the end can only be the result of the
    // edit.
    list.mark_list_saved(list.list_revision());
    ASSERT_TRUE(list.edit(3, [](model::Item& changed) {
        changed.url = "http://127.0.0.1:9/b";
        // This write must not last: the item is still found under 3 afterwards.
        changed.id = 99;
    }));
    ASSERT_NE(list.find_item(3), nullptr);
    EXPECT_EQ(list.find_item(3)->url, "http://127.0.0.1:9/b");
    // The search by address has to find the new one, so an edit may not leave an old address
    // behind in it.
    EXPECT_EQ(list.first_with_url("http://127.0.0.1:9/b"), list.find_item(3));
    EXPECT_TRUE(list.list_unsaved());
}

}  // namespace
}  // namespace kzo::app
