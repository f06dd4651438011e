// The Batch download and Scheduler windows in the real window program under a private X display: the
// Batch command by name opens "Batch download", a typed series and Enter add its files to the saved list as
// one group; the Scheduler command by name opens "Scheduler", and Apply writes the queue's new schedule to
// the list file; "Add batch download from clipboard" opens the window on a copied numbered address (OK adds
// it) and hands two copied links to the link grabber.

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"
#include "testing/installed.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Follows one series from the show command to the saved file: the window's own text is checked
// first, then the items that its OK left in the list.
TEST_F(WindowProgram, TheBatchWindowAddsATypedSeriesAsOneGroup) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    // The show command goes through ipc.json, so this process's endpoint has to be ready; a
    // visible window alone does not prove that.
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "batch");
    ASSERT_TRUE(wait_for_window("Batch download", true, 30s)) << program->log();
    const std::string id = windows_titled("Batch download", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    // Typed keys go to whatever has the focus, so typing before the Address field has it would
    // lose characters.
    ASSERT_TRUE(eventually([&] { return access("batch").find("\"Address\" focused") != std::string::npos; },
                           30s, 100ms))
        << access("batch");
    // The star marks the place of the number. No server is started, because the test looks only at
    // list entries, not at downloaded bytes.
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "20", "http://127.0.0.1:9/pic*.jpg"}));
    // The untouched range runs from 0 to 10, which makes 11 files. U+2069 is the invisible mark
    // that closes a directional isolate around the number; a search for plain "11 files" would not
    // match.
    ASSERT_TRUE(
        eventually([&] { return access("batch").find("11\u2069 files") != std::string::npos; }, 30s, 100ms))
        << access("batch");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Batch download", true).empty(); }, 30s, 100ms))
        << "OK closes it";
    // The exit saves the list, so the file is read only after the program has ended.
    exit_program(*program);
    const auto bytes = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(bytes);
    const auto file = model::read_list_file(*bytes);
    ASSERT_TRUE(file);
    // An assertion, not an expectation: `front()` and `back()` below need a list that is not
    // empty.
    ASSERT_EQ(file->items.size(), 11u);
    // The numbers carry no leading zeros here: the series starts at pic0, not pic00, and ends at
    // pic10.
    EXPECT_EQ(file->items.front().url, "http://127.0.0.1:9/pic0.jpg");
    EXPECT_EQ(file->items.back().url, "http://127.0.0.1:9/pic10.jpg");
    // The group is identified by the first item's id, and the first item has to carry it as well,
    // since it is among those checked.
    EXPECT_TRUE(std::ranges::all_of(file->items, [&](const model::Item& item) {
        return item.group == file->items.front().id;
    })) << "one group";
}

TEST_F(WindowProgram, TheClipboardBatchOpensTheWindowOnTheNumberedAddressOrTheGrabber) {
    if (!kzo::testing::find_program("xclip")) KZO_SKIP_MISSING() << "xclip is not installed";
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // xclip keeps the clipboard until the display ends, as the program that copied the text would.
    ASSERT_TRUE(display->run("xclip", {"-selection", "clipboard", "-i"},
                             std::string("a picture: http://127.0.0.1:9/img007.jpg\n")));
    // The copied text has words before the address and a line break after it, so the command has
    // to pick the address out. Its number 007 becomes the star, giving img*.jpg, while the first
    // file keeps the three digits as img007.jpg.
    send_show(data / "ipc.json", "batch-clipboard");
    ASSERT_TRUE(wait_for_window("Batch download", true, 30s)) << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            // Read once per poll, so both searches look at the same state of the window.
            const std::string shown = access("batch");
            return shown.find("value=\"http://127.0.0.1:9/img*.jpg\"") != std::string::npos &&
                   shown.find("\"First file:\" value=\"img007.jpg\"") != std::string::npos;
        },
        30s, 100ms))
        << access("batch");
    const std::string id = windows_titled("Batch download", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    // Enter confirms the window exactly as the clipboard filled it; the item count at the end
    // depends on nothing being edited here.
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Batch download", true).empty(); }, 30s, 100ms))
        << "OK closes it";

    // Two links go to the link grabber instead.
    ASSERT_TRUE(display->run("xclip", {"-selection", "clipboard", "-i"},
                             std::string("http://127.0.0.1:9/one.zip http://127.0.0.1:9/two.zip")));
    // The same command as before; only the clipboard differs. The second xclip has taken the
    // selection over, and two addresses lead to the grabber instead of the batch window.
    send_show(data / "ipc.json", "batch-clipboard");
    ASSERT_TRUE(wait_for_window("Link grabber", true, 30s)) << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            // The match is exact: one link per line in the copied order, with a final line break.
            // A dump that is not written yet simply fails this poll and is read again.
            return platform::read_file(dump / "grabber-links.txt").value_or("") ==
                       "http://127.0.0.1:9/one.zip\nhttp://127.0.0.1:9/two.zip\n" &&
                   access("grabber").find("Clipboard") != std::string::npos;
        },
        30s, 100ms))
        << access("grabber");
    exit_program(*program);
    const auto bytes = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(bytes);
    const auto file = model::read_list_file(*bytes);
    ASSERT_TRUE(file);
    // One item in total: the unchanged batch window added img007.jpg alone, and the two links
    // shown in the grabber did not enter the list.
    ASSERT_EQ(file->items.size(), 1u);
    EXPECT_EQ(file->items.front().url, "http://127.0.0.1:9/img007.jpg");
}

// Each click waits until the accessibility text shows its target, because the queue's settings
// appear only as the window catches up with the click before.
TEST_F(WindowProgram, TheSchedulerOpensByNameAndApplyWritesTheScheduleToTheList) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "scheduler");
    ASSERT_TRUE(wait_for_window("Scheduler", true, 30s)) << program->log();
    const std::string id = windows_titled("Scheduler", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually(
        [&] { return access("scheduler").find("Main download queue") != std::string::npos; }, 30s, 100ms))
        << access("scheduler");
    ASSERT_TRUE(click_node("scheduler", id, R"(list-item "Main download queue")"));
    ASSERT_TRUE(eventually(
        [&] { return access("scheduler").find("check-box \"Start download at\"") != std::string::npos; }, 30s,
        100ms))
        << access("scheduler");
    ASSERT_TRUE(click_node("scheduler", id, R"(check-box "Start download at")"));
    // The checked state proves that the click has arrived; Apply pressed earlier could save the
    // schedule without a start time.
    ASSERT_TRUE(eventually(
        [&] { return access("scheduler").find("\"Start download at\" checked") != std::string::npos; }, 30s,
        100ms))
        << access("scheduler");
    ASSERT_TRUE(click_node("scheduler", id, R"(button "Apply")"));
    // Read while the program still runs, unlike in the tests above: Apply itself has to get the
    // schedule to disk, without the save at exit.
    ASSERT_TRUE(eventually(
        [&] {
            const auto text = platform::read_file(data / "downloads.json");
            // A file that is absent or does not parse yet counts as "not there yet", and the poll
            // goes on.
            if (!text) return false;
            const auto file = model::read_list_file(*text);
            // The queue list is tested for emptiness before index 0 is used. `start_at` holding
            // any value is enough, as the test sets no particular time.
            return file && !file->queues.empty() && file->queues[0].schedule.start_at.has_value();
        },
        60s, 100ms))
        << platform::read_file(data / "downloads.json").value_or("") << log_text();
    EXPECT_FALSE(windows_titled("Scheduler", true).empty()) << "Apply keeps the window open";
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
