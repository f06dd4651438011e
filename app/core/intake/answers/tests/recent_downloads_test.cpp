/*
 * Tests the answers behind the browser panel's list of recent downloads: which rows, counts and
 * pictures a request gets, and what an action on a download by its id does and replies. Each test
 * fills the list of a CommandCore, sends a request, and compares exact pieces of the JSON text or
 * the rows that read_summary parses back from it. The fixture points every item at a path in its
 * own temporary folder, so a test decides which files exist and what the presence cache says about
 * them. Fake desktop and torrent ports stand behind the file and torrent actions, and their
 * handlers are set per test.
 */
#include "app/core/intake/answers/recent_downloads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/intake/answers/queries.hpp"
#include "app/core/intake/links/download_rows.hpp"
#include "app/core/intake/links/file_checks.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "model/download_info.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::DownloadStatus;

// Keeps the raw text beside the parsed rows because the counts and pictures stand outside the rows
// array; tests look for them as substrings, so key order and spacing count too.
struct Summary {
    std::vector<ipc::DownloadInfo> rows;
    std::string text;
};

// The rows of an answer, read back the way the browser's host reads them.
Summary read_summary(const std::string& text) {
    // The rows array is cut out of the larger answer by matching brackets, since
    // read_download_infos is given the array alone.
    const std::string key = "\"downloads\":";
    auto start = text.find(key);
    EXPECT_NE(start, std::string::npos) << text;
    start += key.size();
    int depth = 0;
    std::size_t end = start;
    bool in_string = false;
    for (; end < text.size(); ++end) {
        char c = text[end];
        // Brackets inside a string must not count. With a file named "a]b.bin" the depth would
        // fall from 2 to 1 at that bracket, and the row's own closing brace would then end the
        // array early.
        if (in_string) {
            // Steps over the escaped character too, so an escaped quote in a name does not end the
            // string.
            if (c == '\\')
                ++end;
            else if (c == '"')
                in_string = false;
            continue;
        }
        // One counter serves both bracket kinds, as valid JSON nests them properly: [{"id":1}]
        // takes depth through 1, 2, 1, 0 and stops on the last bracket. The decrement runs for
        // closing brackets alone, because the test before it short-circuits.
        if (c == '"')
            in_string = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && --depth == 0)
            break;
    }
    // `end` rests on the closing bracket itself, hence the extra one in the length.
    auto rows = ipc::read_download_infos(std::string_view(text).substr(start, end - start + 1));
    // A parse error is reported here and then read as no rows, so the calling test still runs on
    // to its own checks.
    EXPECT_TRUE(rows) << (rows ? "" : rows.error());
    return {rows.value_or(std::vector<ipc::DownloadInfo>{}), text};
}

// Keeps the order of the rows, so comparing with a list of ids checks the sorting as well as the
// choice.
std::vector<std::uint64_t> ids_of(const Summary& s) {
    std::vector<std::uint64_t> out;
    for (const auto& r : s.rows) out.push_back(r.id);
    return out;
}

class RecentDownloads : public ::testing::Test {
  protected:
    // The core hands out items as const, so the destination is set through edit. It uses the file
    // name the held item ended up with, which also covers calls that pass no name.
    const model::Item& add(std::uint64_t id, DownloadStatus status, std::string name = {}) {
        const model::Item& item = c.add(id, status, std::move(name));
        c.core->edit(item.id, [&](model::Item& held) { held.dest = dir.path() / held.file_name; });
        return item;
    }
    // Passes no picture source, unlike the icon tests, so these answers come back with an empty
    // "icons" object.
    Summary ask(std::string search = {}, std::string filter = {}, std::uint64_t limit = 50) {
        ipc::RecentAsk a;
        a.search = std::move(search);
        a.filter = std::move(filter);
        a.limit = limit;
        return read_summary(answer_recent_downloads(c.core->intake, c.core->command_context().store,
                                                    *c.core->settings, c.core->runtime, a));
    }
    // Returns the reply text unparsed; callers compare it whole with kDone or why(). "clear-done"
    // names no single download and is sent with id 0.
    std::string act(std::string what, std::uint64_t id) {
        return answer_recent_action(c.core->intake, c.core->starter(), c.core->tell(),
                                    ipc::RecentAct{std::move(what), id});
    }
    // Declared before the core because members are destroyed in reverse order: the core goes
    // first, while the folder its items point into still exists.
    kzo::testing::TempDir dir{"recent"};
    testing::CommandCore c;
};

TEST_F(RecentDownloads, SearchFilterOrderAndCounts) {
    add(1, DownloadStatus::Complete, "Report-2024.pdf");
    add(2, DownloadStatus::Complete, "report.pdf");
    add(3, DownloadStatus::Error, "annual-2024-report.txt");
    add(4, DownloadStatus::Stopped, "video.mp4");
    // The run is tied to the id alone, so it can be set up before item 5 is in the list.
    c.run(5);
    add(5, DownloadStatus::Downloading, "big-2024-report.iso");

    // Each word must occur somewhere in the name, in any order and any case: "Report-2024.pdf" and
    // "annual-2024-report.txt" match, while "report.pdf" lacks 2024. Rows come newest first, hence
    // 5, 3, 1.
    Summary words = ask("report 2024");
    EXPECT_EQ(ids_of(words), (std::vector<std::uint64_t>{5, 3, 1}));
    // The three matches split into one running (5), one done (1) and one failed (3); items 2 and 4
    // do not match and are left out of "all" too.
    EXPECT_NE(words.text.find(R"("counts":{"all":3,"running":1,"done":1,"failed":1})"), std::string::npos)
        << words.text;
    EXPECT_NE(words.text.find(R"("icons":{},"share":true})"), std::string::npos) << words.text;

    struct Case {
        const char* filter;
        std::vector<std::uint64_t> ids;
    };
    // "paused" is no filter the answer knows and gives the same rows as "all", so an unknown
    // filter widens the list and does not empty it.
    for (const Case& k : {Case{"done", {2, 1}}, Case{"failed", {3}}, Case{"running", {5}},
                          Case{"paused", {5, 4, 3, 2, 1}}, Case{"all", {5, 4, 3, 2, 1}}})
        EXPECT_EQ(ids_of(ask("", k.filter)), k.ids) << k.filter;

    // The search narrows the counts; `running` counts the whole list.
    Summary none = ask("nothing-matches");
    EXPECT_TRUE(none.rows.empty());
    EXPECT_NE(none.text.find(R"("counts":{"all":0,"running":0,"done":0,"failed":0},"running":1,)"),
              std::string::npos)
        << none.text;
}

// With the desktop's pictures each row names its file type's key, and the answer carries those that are ready
// and that the panel does not have, asked once each at the panel's size held to 16..64; one still being made
// comes in a later answer.
TEST_F(RecentDownloads, RowsNameTheirFileTypeAndTheAnswerCarriesTheReadyPictures) {
    add(1, DownloadStatus::Complete, "Report.PDF");
    add(2, DownloadStatus::Complete, "notes");
    add(3, DownloadStatus::Complete, "clip.mp4");
    add(4, DownloadStatus::Complete, "second.pdf");
    add(5, DownloadStatus::Complete, "archive.tar.gz");
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    bool video_ready = false;
    // Records every ask before deciding, so `asked` also shows the keys that got no picture. "mp4"
    // plays the picture still being made until video_ready is set.
    const BrowserIcons icons = [&](std::string_view key, std::uint32_t px) -> std::optional<std::string> {
        asked.emplace_back(std::string(key), px);
        if (key == "mp4" && !video_ready) return std::nullopt;
        return "data:image/png;base64," + std::string(key);
    };
    const auto answer = [&](std::uint32_t px) {
        // The list holding "_" names the pictures the panel already has, and px is the size it
        // wants.
        ipc::RecentAsk a{"", "", 50, {"_"}, px};
        return answer_recent_downloads(c.core->intake, c.core->command_context().store, *c.core->settings,
                                       c.core->runtime, a, icons);
    };
    // 200 lies above the range and must reach the picture source as 64.
    const Summary first = read_summary(answer(200));
    std::map<std::uint64_t, std::string> keys;
    for (const auto& row : first.rows) keys[row.id] = row.icon.value_or("(none)");
    // The key is the last extension in lower case: "Report.PDF" gives "pdf" and "archive.tar.gz"
    // gives "gz". A name without an extension gets "_". Row 3 names "mp4" although its picture is
    // not ready, so the panel can match it up later.
    EXPECT_EQ(keys, (std::map<std::uint64_t, std::string>{
                        {1, "pdf"}, {2, "_"}, {3, "mp4"}, {4, "pdf"}, {5, "gz"}}));
    // Two pdf rows share one picture. "mp4" is absent because its source returned none, and "_"
    // because the panel has it.
    EXPECT_NE(
        first.text.find(R"("icons":{"gz":"data:image/png;base64,gz","pdf":"data:image/png;base64,pdf"})"),
        std::string::npos)
        << first.text;
    std::vector<std::pair<std::string, std::uint32_t>> want = {{"gz", 64}, {"mp4", 64}, {"pdf", 64}};
    // Sorted first, since the order in which keys are asked is not part of what is promised.
    std::ranges::sort(asked);
    EXPECT_EQ(asked, want) << "one ask a key, none for a key the panel has";

    // A picture that was not ready must be asked for again on the next request; an answer that
    // remembered the first refusal would fail here.
    video_ready = true;
    asked.clear();
    const Summary later = read_summary(answer(8));
    EXPECT_NE(later.text.find(R"("mp4":"data:image/png;base64,mp4")"), std::string::npos) << later.text;
    // front() on an empty vector is undefined, so the test must stop here if nothing was asked.
    // The size 8 lies below the range and is raised to 16.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().second, 16u);
}

// A download that is not finished has no file to show: its row has no icon key and its type no picture.
TEST_F(RecentDownloads, OnlyCompleteRowsNameAnIcon) {
    add(1, DownloadStatus::Complete, "done.zip");
    add(2, DownloadStatus::Queued, "later.bin");
    add(3, DownloadStatus::Error, "missing.pdf");
    add(4, DownloadStatus::Stopped, "half.iso");
    c.run(5);
    add(5, DownloadStatus::Downloading, "now.mp4");
    std::vector<std::string> asked;
    const BrowserIcons icons = [&](std::string_view key, std::uint32_t) -> std::optional<std::string> {
        asked.emplace_back(key);
        return "data:image/png;base64," + std::string(key);
    };
    ipc::RecentAsk a{"all", "", 10, {}, 16};
    const Summary got = read_summary(answer_recent_downloads(c.core->intake, c.core->command_context().store,
                                                             *c.core->settings, c.core->runtime, a, icons));
    // Unfinished rows must still be listed; what they lack is the icon key alone.
    ASSERT_EQ(got.rows.size(), 5u) << got.text;
    for (const auto& row : got.rows)
        EXPECT_EQ(row.icon, row.id == 1 ? std::optional<std::string>("zip") : std::nullopt) << row.file;
    EXPECT_NE(got.text.find(R"("icons":{"zip":"data:image/png;base64,zip"},)"), std::string::npos)
        << got.text;
    // The source is not even asked about "pdf", "mp4" or the other types, as their rows are
    // unfinished.
    EXPECT_EQ(asked, std::vector<std::string>{"zip"});
}

TEST_F(RecentDownloads, LimitIsHeldTo200AndZeroKeepsTheCounts) {
    for (std::uint64_t id = 1; id <= 205; ++id) add(id, DownloadStatus::Stopped);
    // 205 items with 500 asked for give 200 rows starting at the newest, id 205, so the five
    // oldest drop out.
    Summary many = ask("", "", 500);
    ASSERT_EQ(many.rows.size(), 200u);
    EXPECT_EQ(many.rows.front().id, 205u);
    // Zero means no rows, not "no limit", and the counts still cover the whole list.
    Summary zero = ask("", "", 0);
    EXPECT_TRUE(zero.rows.empty());
    EXPECT_NE(zero.text.find(R"("counts":{"all":205,)"), std::string::npos);
}

TEST_F(RecentDownloads, TooLongAnAnswerKeepsTheNewestRowsThatFit) {
    for (std::uint64_t id = 1; id <= 150; ++id) {
        const model::Item& item = add(id, DownloadStatus::Stopped);
        // 150 addresses of over 8000 characters come to about 1.2 million characters, enough that
        // the size limit must cut the answer. The row limit of 200 asked for below is above 150,
        // so it cannot be the cause.
        c.core->edit(item.id,
                     [&](model::Item& held) { held.url = "http://example.test/" + std::string(8000, 'a'); });
    }
    std::string text =
        answer_recent_downloads(c.core->intake, c.core->command_context().store, *c.core->settings,
                                c.core->runtime, ipc::RecentAsk{"", "", 200, {}, 32});
    EXPECT_LE(text.size(), model::kRecentMaxBytes);
    Summary fit = read_summary(text);
    ASSERT_FALSE(fit.rows.empty());
    EXPECT_LT(fit.rows.size(), 150u);
    EXPECT_EQ(fit.rows.front().id, 150u);
    // Together with the newest id in front, this checks that the cut falls at the old end: if 100
    // rows fit, the last one must be id 51.
    EXPECT_EQ(fit.rows.back().id, 150u - fit.rows.size() + 1);
}

// The panel's rows never say whether a file is there, known or not; the answer still keeps the cache of the
// finished files fresh, which its actions read.
TEST_F(RecentDownloads, RowsCarryNoPresenceButKeepItsCacheFresh) {
    add(1, DownloadStatus::Complete, "there.bin");
    add(2, DownloadStatus::Complete, "gone.bin");
    add(3, DownloadStatus::Stopped, "part.bin");
    add(4, DownloadStatus::Complete, "unknown.bin");
    // What the background check found last; unknown.bin was never checked.
    const auto now = c.core->clock->steady_now();
    // The fields are last use, last check, pending and found, so the two entries differ in the
    // last value alone.
    c.core->intake.presence->entries[dir.path() / "there.bin"] = PresenceEntry{now, now, false, true};
    c.core->intake.presence->entries[dir.path() / "gone.bin"] = PresenceEntry{now, now, false, false};
    Summary s = ask();
    // Asking for the list must have made an entry for the finished file that had none and marked
    // it as waiting for a check. The stopped download gets no entry, as it has no finished file to
    // look for.
    EXPECT_TRUE(c.core->intake.presence->entries.at(dir.path() / "unknown.bin").pending);
    EXPECT_FALSE(c.core->intake.presence->entries.contains(dir.path() / "part.bin"));
    ASSERT_EQ(ids_of(s), (std::vector<std::uint64_t>{4, 3, 2, 1}));
    for (const auto& row : s.rows) {
        EXPECT_EQ(row.exists, std::nullopt) << row.id;
        EXPECT_FALSE(row.icon);
    }
    // The key must be missing from the text altogether; a null value would pass the row checks
    // above.
    EXPECT_EQ(s.text.find("\"exists\""), std::string::npos) << s.text;
}

TEST_F(RecentDownloads, RowsAreTheAutomationRows) {
    const model::Item& item = add(1, DownloadStatus::Error, "a.bin");
    c.core->edit(item.id, [&](model::Item& held) { held.error = "the server said no"; });
    Summary s = ask();
    ASSERT_EQ(s.rows.size(), 1u);
    // Compares whole rows, so a field that just one of the two paths fills in makes the test fail.
    EXPECT_EQ(s.rows[0], download_row(c.core->jobs, *c.core->settings, item, false, std::nullopt));
}

constexpr const char* kDone = R"({"done":true})";
// The reason goes in without escaping, so pass plain words without quotes or backslashes.
std::string why(const char* reason) {
    return std::string(R"({"done":false,"why":")") + reason + "\"}";
}

TEST_F(RecentDownloads, FileActionsFollowStateAndPresence) {
    add(1, DownloadStatus::Complete, "done.bin");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "done.bin", "x"));
    add(2, DownloadStatus::Complete, "vanished.bin");
    add(3, DownloadStatus::Downloading, "running.bin");
    c.run(3);
    add(4, DownloadStatus::Complete, "cached-absent.bin");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "cached-absent.bin", "back again"));
    const auto now = c.core->clock->steady_now();
    // The cache says absent while the file is on disk. "open" on 4 must answer "missing", which
    // shows that a fresh cached answer wins over the disk. Items 1 and 2 have no entry, and there
    // the file itself decides.
    c.core->intake.presence->entries[dir.path() / "cached-absent.bin"] =
        PresenceEntry{now, now, false, false};
    std::vector<std::string> calls;
    testing::FakeDesktopPort& desktop = testing::fake_desktop(c.core->ports);
    desktop.on.open_file = [&](const fs::path& p, bool dragged) {
        calls.push_back("open " + p.filename().string() + (dragged ? " dragged" : ""));
    };
    desktop.on.show_in_folder = [&](const fs::path& p) {
        calls.push_back("folder " + p.filename().string());
    };
    desktop.on.copy_file = [&](const fs::path& p) -> std::expected<void, HandOffFailure> {
        EXPECT_TRUE(p.is_absolute());
        calls.push_back("copy " + p.filename().string());
        return {};
    };
    // The panel gets a bare "failed" for this; the reason is expected in the log, checked further
    // down.
    desktop.on.share_file = [&](const fs::path&) -> std::expected<void, HandOffFailure> {
        return std::unexpected(HandOffFailure{HandOffFailure::Kind::NoSharing, {}});
    };
    // In a test run the desktop opens nothing, so the handlers above would not be reached.
    desktop.on.test_run = false;

    struct Case {
        const char* act;
        std::uint64_t id;
        std::string answer;
    };
    // "folder" works on the running item 3, where "open", "copy-file" and "share" answer "cant".
    // "Open" with a capital is unknown even for a valid id, so action names are matched exactly.
    const Case cases[] = {
        {"open", 1, kDone},          {"open", 3, why("cant")},      {"open", 2, why("missing")},
        {"open", 4, why("missing")}, {"open", 99, why("gone")},     {"folder", 3, kDone},
        {"copy-file", 1, kDone},     {"copy-file", 3, why("cant")}, {"copy-file", 2, why("missing")},
        {"share", 1, why("failed")}, {"share", 3, why("cant")},     {"Open", 1, why("unknown")},
    };
    // Must exist before the actions run, or their log lines are missed.
    log::Capture capture;
    for (const Case& k : cases) EXPECT_EQ(act(k.act, k.id), k.answer) << k.act << " " << k.id;
    // The refused actions must not reach the desktop at all. The share did reach its handler, but
    // that one records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"open done.bin", "folder running.bin", "copy done.bin"}));
    EXPECT_NE(capture.text().find("browser integration: share of " + (dir.path() / "done.bin").string() +
                                  " failed: sharing isn't available on this system"),
              std::string::npos)
        << capture.text();

    // A file marked as moved away is still opened, and the desktop is told so through the second
    // argument.
    c.core->edit(1, [&](model::Item& held) { held.moved_away = true; });
    calls.clear();
    EXPECT_EQ(act("open", 1), kDone);
    EXPECT_EQ(calls, (std::vector<std::string>{"open done.bin dragged"}));
}

TEST_F(RecentDownloads, WithoutADesktopFileActionsFailCleanly) {
    add(1, DownloadStatus::Complete, "done.bin");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "done.bin", "x"));
    // No handlers are set in this test, which is how the fake stands for having no desktop.
    testing::fake_desktop(c.core->ports).on.test_run = false;
    {
        // The block ends this capture before the second one starts, so the last check reads the
        // lines of the test run alone.
        log::Capture capture;
        EXPECT_EQ(act("open", 1), why("unknown"));
        EXPECT_EQ(act("folder", 1), why("unknown"));
        EXPECT_EQ(act("copy-file", 1), why("failed"));
        EXPECT_EQ(act("share", 1), why("failed"));
        EXPECT_NE(capture.text().find("copy-file of " + (dir.path() / "done.bin").string() +
                                      " failed: no desktop to hand it to"),
                  std::string::npos)
            << capture.text();
    }

    // A test run opens nothing and says so in the log.
    testing::fake_desktop(c.core->ports).on.test_run = true;
    log::Capture capture;
    EXPECT_EQ(act("open", 1), kDone);
    EXPECT_EQ(act("folder", 1), kDone);
    EXPECT_NE(capture.text().find(" (off-screen, not opened): " + (dir.path() / "done.bin").string()),
              std::string::npos);
}

TEST_F(RecentDownloads, ActionsByIdGoThroughTheDownloadActions) {
    add(1, DownloadStatus::Stopped);
    add(2, DownloadStatus::Downloading);
    // Keeps the run, whose `stops` counter shows how often it was told to stop.
    auto running = c.run(2);
    add(3, DownloadStatus::Complete);
    const model::Item& torrent = add(4, DownloadStatus::Stopped);
    c.core->edit(torrent.id, [&](model::Item& held) { held.torrent = testing::torrent("busy"); });
    // Tests the optional first, since items without a torrent may be passed in as well. Item 4
    // carries the hash "busy" and so cannot be removed.
    testing::fake_torrents(c.core->ports).on.torrent_in_use = [](const model::Item& i) {
        return i.torrent && i.torrent->hash == "busy";
    };
    struct Case {
        const char* act;
        std::uint64_t id;
        std::string answer;
    };
    // The order matters for item 2: it is paused first and then removed, and each step asks its
    // run to stop, which makes the two stops checked below.
    const Case cases[] = {
        {"pause", 1, why("cant")},  {"pause", 99, why("gone")}, {"resume", 3, why("cant")},
        {"remove", 4, why("cant")}, {"pause", 2, kDone},        {"remove", 2, kDone},
        {"remove", 3, kDone},
    };
    for (const Case& k : cases) EXPECT_EQ(act(k.act, k.id), k.answer) << k.act << " " << k.id;
    EXPECT_EQ(running->stops, 2) << "paused, then stopped for its removal";
    EXPECT_EQ(c.core->find_item(3), nullptr);
    // The running one leaves once its run has ended.
    EXPECT_NE(c.core->find_item(2), nullptr);
    // Dropping the task stands for the run having ended; after that finish_stopped_removals may
    // take the item off the list.
    c.core->jobs.tasks.erase(2);
    finish_stopped_removals(c.core->command_context().store, *c.core->settings, c.core->ports,
                            c.core->command_context().tell);
    EXPECT_EQ(c.core->find_item(2), nullptr);
}

// The panel is the program's own face: its actions go through with the automation switch off.
TEST_F(RecentDownloads, ThePanelsActionsNeedNoAutomationSwitch) {
    // Guards the point of the test: with the switch on, the checks below would prove nothing.
    ASSERT_FALSE(c.core->settings->automation_api);
    add(2, DownloadStatus::Downloading);
    auto running = c.run(2);
    add(3, DownloadStatus::Complete);
    ipc::IpcRequest pause;
    pause.recent_act = ipc::RecentAct{"pause", 2};
    // Goes through answer_query and not through act(), so a switch check anywhere on the way from
    // request to action would show up.
    EXPECT_EQ(answer_query(c.core->intake_context().links(), pause), kDone);
    EXPECT_EQ(running->stops, 1);
    ipc::IpcRequest clear;
    clear.recent_act = ipc::RecentAct{"clear-done", 0};
    EXPECT_EQ(answer_query(c.core->intake_context().links(), clear), kDone);
    EXPECT_EQ(c.core->find_item(3), nullptr);
}

TEST_F(RecentDownloads, ClearDoneRemovesTheFinishedDownloadsAtRest) {
    add(1, DownloadStatus::Complete);
    add(2, DownloadStatus::Stopped);
    add(3, DownloadStatus::Complete);
    c.run(3);  // still has a live transfer
    add(4, DownloadStatus::Complete);
    EXPECT_EQ(act("clear-done", 0), kDone);
    std::vector<std::uint64_t> left;
    for (const model::Item& item : c.core->items()) left.push_back(item.id);
    // Item 2 was never finished, and 3 is complete but still has its transfer; 1 and 4 are
    // finished and at rest, so they go.
    EXPECT_EQ(left, (std::vector<std::uint64_t>{2, 3}));
}

TEST_F(RecentDownloads, RedownloadRefusesRunningAndSpecialDownloads) {
    add(1, DownloadStatus::Downloading);
    c.run(1);
    const model::Item& video = add(2, DownloadStatus::Complete);
    // An empty video record is enough: its presence marks the download as special, whatever it
    // holds.
    c.core->edit(video.id, [&](model::Item& held) { held.video.emplace(); });
    const model::Item& torrent = add(3, DownloadStatus::Complete);
    c.core->edit(torrent.id, [&](model::Item& held) { held.torrent = testing::torrent("h"); });
    // All four are refusals, and the reasons differ: a live run, a video, a torrent, and an id
    // that is not in the list.
    EXPECT_EQ(act("redownload", 1), why("running"));
    EXPECT_EQ(act("redownload", 2), why("cant"));
    EXPECT_EQ(act("redownload", 3), why("cant"));
    EXPECT_EQ(act("redownload", 9), why("gone"));
}

}  // namespace
}  // namespace kzo::app
