// File choosers asked for by dialog bodies, answered by a stand-in program in zenity's place
// (KZO_TEST_FILE_CHOOSER in the off-screen test mode) or by a runner of the test's own.

#include "ui/host/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/system_dialogs.hpp"
#include "ui/kit/labels.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::host {
namespace {

namespace fs = std::filesystem;
using kzo::testing::eventually;

// The off-screen test mode is read once per process: set before anything asks.
const bool kOffscreen = [] {
    ::setenv("KZO_OFFSCREEN", "1", 1);
    // The lambda runs while the globals of this file are initialised, so the variable is set
    // before a test body starts; the returned true only gives the constant a value.
    return true;
}();

testing::HarnessOptions no_gpu() {
    testing::HarnessOptions o;
    o.gpu = false;
    return o;
}

// A chooser program that records each start's arguments and answers once the test lets it.
class StandIn {
  public:
    // The script appends its arguments with a NUL after each one, so spaces and line feeds inside
    // an argument survive. Only then does it add a line to "starts", so once starts() counts a run
    // its arguments are complete. It then polls for the go file, prints the answer and exits with
    // the stored code.
    StandIn() {
        std::ofstream(script_) << "#!/bin/sh\n"
                               << "printf '%s\\0' \"$@\" >> '" << (dir_.path() / "args").string() << "'\n"
                               << "echo x >> '" << (dir_.path() / "starts").string() << "'\n"
                               << "while [ ! -e '" << go_.string() << "' ]; do sleep 0.01; done\n"
                               << "cat '" << (dir_.path() / "answer").string() << "'\n"
                               << "exit $(cat '" << (dir_.path() / "code").string() << "')\n";
        // The script is started as a program, so it needs the execute bit. The temporary stream
        // above is closed by now; Linux refuses to execute a file that is still open for writing.
        fs::permissions(script_, fs::perms::owner_all);
        ::setenv("KZO_TEST_FILE_CHOOSER", script_.c_str(), 1);
    }
    // Frees a script that still polls when a test ends early, here with an empty answer and code
    // 1. After an earlier release the call does nothing. The members are still alive in this body,
    // so the folder exists while the files are written.
    ~StandIn() {
        release("", 1);
        ::unsetenv("KZO_TEST_FILE_CHOOSER");
    }
    // Lets every waiting start answer with `out` and exit `code`.
    void release(const std::string& out, int code) {
        // The first release wins, so the destructor cannot overwrite a test's answer. The go file
        // stays, and a chooser started later answers at once with the same text and code.
        if (fs::exists(go_)) return;
        std::ofstream(dir_.path() / "answer") << out;
        std::ofstream(dir_.path() / "code") << code;
        // Written last: a polling script reads "answer" and "code" as soon as this file exists.
        // Each temporary stream closes at the end of its statement, so both files are complete by
        // then.
        std::ofstream(go_) << "";
    }
    // Before the first start the file does not exist; the stream then fails, the loop is skipped
    // and the count is 0, so a test may poll from the beginning.
    int starts() const {
        std::ifstream in(dir_.path() / "starts");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    // Splits at the NULs the script wrote. Several starts append to the same list with nothing
    // between them, so comparing the whole list makes sense after a single start.
    std::vector<std::string> args() const {
        std::ifstream in(dir_.path() / "args", std::ios::binary);
        std::vector<std::string> out;
        for (std::string arg; std::getline(in, arg, '\0');) out.push_back(arg);
        return out;
    }

  private:
    // Must stay the first member: script_ and go_ are built from its path, and members are
    // initialised in the order of their declaration.
    kzo::testing::TempDir dir_{"kzo-pick"};
    fs::path script_ = dir_.path() / "chooser.sh";
    fs::path go_ = dir_.path() / "go";
};

FileDialogRequest folder_request() {
    FileDialogRequest r;
    r.chooser.kind = platform::ChooserKind::Folder;
    r.chooser.title = "Category folder";
    return r;
}

// Runs passes until the body took an answer for `key` or the limit passed; what it took.
std::optional<fs::path> pass_until_answer(testing::Harness& h, std::string_view key, int* takes = nullptr) {
    // Stays empty when the limit passes. The result of the wait is not checked here; callers
    // compare the returned value with a path, which an empty optional never equals.
    std::optional<fs::path> got;
    eventually(
        [&] {
            // An answer can only be taken from inside a body, so each poll runs a pass instead of
            // merely looking at a flag.
            h.run([&](Ui& ui) {
                if (auto a = take_pick_answer(ui, key)) {
                    got = a;
                    if (takes) ++*takes;
                }
            });
            return got.has_value();
        },
        std::chrono::seconds(10));
    return got;
}

// The key ties the clicks together: while its chooser is open a second request returns false and
// starts nothing, and once the answer is taken the same key may ask again.
TEST(FileDialogs, BrowseTwiceOpensOneChooserAndTheNextClickAnother) {
    StandIn chooser;
    testing::Harness h(no_gpu());
    // Starts as true so that the check below also fails if the body never ran.
    bool second_queued = true;
    h.run([&](Ui& ui) { EXPECT_TRUE(start_file_dialog(ui, "category-folder", folder_request())); });
    // The script is now waiting for the go file, so the second request is sure to meet a chooser
    // that is still open.
    ASSERT_TRUE(eventually([&] { return chooser.starts() == 1; }));
    h.run([&](Ui& ui) { second_queued = start_file_dialog(ui, "category-folder", folder_request()); });
    EXPECT_FALSE(second_queued);
    // The output ends in a line feed, as a printed path does, and the expected path has none: the
    // reader must strip it.
    chooser.release("/data/music\n", 0);
    EXPECT_EQ(pass_until_answer(h, "category-folder"), fs::path("/data/music"));
    EXPECT_EQ(chooser.starts(), 1);
    h.run([&](Ui& ui) { EXPECT_TRUE(start_file_dialog(ui, "category-folder", folder_request())); });
    // Only the start is counted here. The go file from the first release still exists, so this
    // second run does not wait.
    EXPECT_TRUE(eventually([&] { return chooser.starts() == 2; }));
}

// The names of this process's threads now.
std::vector<std::string> thread_names() {
    // Linux keeps one folder per thread under /proc/self/task, with the name in "comm" followed by
    // a line feed that getline removes. A thread that ends during the walk can leave an empty
    // name, which matches no thread looked for.
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.push_back(name);
    }
    return names;
}

// The window's context going while a chooser is open: the chooser is closed and its thread joined. The
// chooser's thread has no name of its own: it keeps the one of the window thread that started it.
TEST(FileDialogs, TheContextsEndClosesAnOpenChooserAndJoinsItsThread) {
    StandIn chooser;
    std::weak_ptr<PendingDialogs> queue;
    const std::string window_thread = platform::current_thread_name();
    const auto unnamed = [&] { return std::ranges::count(thread_names(), window_thread); };
    // Counted before the harness exists and compared as a difference, because the test's own
    // thread bears the same name and is part of the count.
    const auto before = unnamed();
    {
        testing::Harness h(no_gpu());
        h.run([&](Ui& ui) { EXPECT_TRUE(start_file_dialog(ui, "category-folder", folder_request())); });
        ASSERT_TRUE(eventually([&] { return chooser.starts() == 1; }));
        // A weak pointer, so that the test does not keep the queue alive itself. The lock() in the
        // next check makes a temporary owner that is gone at the end of that statement.
        queue = pending_dialog_queue(h.ctx());
        EXPECT_EQ(queue.lock()->running.running(), 1u);
        EXPECT_EQ(unnamed(), before + 1);
        EXPECT_EQ(std::ranges::count(thread_names(), "system dialog"), 0);
    }
    EXPECT_TRUE(queue.expired()) << "the queue, and the owner of its threads, went with the context";
    // Checked at once, without polling: the thread must already be joined when the harness's
    // destructor returns. A thread merely told to stop could still be listed.
    EXPECT_EQ(unnamed(), before);
    EXPECT_EQ(chooser.starts(), 1);
}

TEST(FileDialogs, ACancelGivesNothingOnceAndFreesTheKey) {
    StandIn chooser;
    testing::Harness h(no_gpu());
    h.run([&](Ui& ui) { start_file_dialog(ui, "batch-folder", folder_request()); });
    // No output and exit code 1 stand for a cancel. It does not matter whether the script is
    // already polling, since the go file stays for it to find.
    chooser.release("", 1);
    // The slot goes once the cancel is taken: the key may ask again, and nothing was ever handed over.
    int takes = 0;
    // Tells a cancel that was taken from one that has not arrived, as take_pick_answer returns
    // nothing in both cases. The request's slot in memory, under "pick" and the key, disappears
    // only in the first.
    bool asked_again = false;
    ASSERT_TRUE(eventually(
        [&] {
            h.run([&](Ui& ui) {
                if (take_pick_answer(ui, "batch-folder")) ++takes;
                asked_again = !ui.ctx().memory().contains(
                    Id::of(std::string_view("pick"), std::string_view("batch-folder")));
            });
            return asked_again;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(takes, 0);
    // With the slot gone a further take finds nothing either, so the cancel is not reported late.
    h.run([&](Ui& ui) { EXPECT_FALSE(take_pick_answer(ui, "batch-folder")); });
    EXPECT_EQ(chooser.starts(), 1);
}

// The program's log tells when a chooser opens and when it closed. Its file keeps info lines only of the
// program's own targets (those under "kzo"), so the lines go there, around the chooser's run.
TEST(FileDialogs, TheLogTellsWhenAChooserOpensAndWhenItClosed) {
    log::Capture capture;
    std::atomic<bool> asked = false;
    std::string seen_while_open;
    // Runs on the chooser's thread. It copies the log before returning, so the opening line must
    // be written before the runner is called and the closing line after it. The string is written
    // before the atomic flag is set, and the test reads it only after seeing the flag.
    const ChooserRunner runner = [&](const platform::ChooserRequest&) {
        seen_while_open = capture.text();
        asked = true;
        return platform::ChooserAnswer{};
    };
    testing::Harness h(no_gpu());
    h.run([&](Ui& ui) { start_file_dialog(ui, "log-folder", folder_request(), runner); });
    ASSERT_TRUE(eventually(
        [&] {
            h.run([](Ui&) {});
            return asked.load() && capture.text().find("system dialog closed") != std::string::npos;
        },
        std::chrono::seconds(10)));
    EXPECT_NE(seen_while_open.find("a system dialog is open"), std::string::npos);
    EXPECT_EQ(seen_while_open.find("system dialog closed"), std::string::npos);
    int lines = 0;
    for (const auto& r : capture.records()) {
        // Other parts may log during the capture; only the two exact messages count. The total of
        // 2 below then means one opening and one closing line, without repeats.
        if (r.message != "a system dialog is open" && r.message != "system dialog closed") continue;
        ++lines;
        EXPECT_EQ(r.level, log::Level::Info);
        EXPECT_TRUE(r.target.starts_with("kzo")) << r.target;
    }
    EXPECT_EQ(lines, 2);
}

TEST(FileDialogs, SaveAsKeepsTheExtensionAndAppliesTheProgramsNameRule) {
    kzo::testing::TempDir dir("kzo-saveas");
    // Gives the second case a file that really exists; that case alone expects replace_confirmed
    // to be true.
    std::ofstream(dir.path() / "setup.exe") << "x";
    const fs::path d = dir.path();
    // Changes only the letters a to z. For "inst" the rule gives "INST" and the answer is
    // "INST.exe": the lower-case extension shows that it is added after the rule has run, not
    // passed through it.
    const NameRule upper = [](std::string_view name) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    };
    struct Case {
        const char* what;
        std::string default_name;
        fs::path chosen;
        NameRule rule;
        fs::path answer;
        bool replace;
    };
    // The extension comes from the default name and is added only where the chosen name has none:
    // "installer" becomes "installer.exe", "tool.msi" stays, and "README" has no extension to lend
    // to "notes". An empty rule leaves the name as typed.
    const std::vector<Case> cases{
        {"typed without extension", "setup.exe", d / "installer", {}, d / "installer.exe", false},
        {"an existing file", "setup.exe", d / "setup.exe", {}, d / "setup.exe", true},
        {"a new file with its own extension", "setup.exe", d / "tool.msi", {}, d / "tool.msi", false},
        {"no extension to add", "README", d / "notes", {}, d / "notes", false},
        {"the rule's rewrite, then the extension", "setup.exe", d / "inst", upper, d / "INST.exe", false},
    };
    for (const auto& c : cases) {
        const SaveAsAnswer got = save_as_answer(c.chosen, c.default_name, c.rule);
        EXPECT_EQ(got.path, c.answer) << c.what;
        EXPECT_EQ(got.replace_confirmed, c.replace) << c.what;
    }
}

TEST(FileDialogs, SaveAsAsksWithTheDefaultNameAndItsFilters) {
    StandIn chooser;
    kzo::testing::TempDir dir("kzo-saveas");
    testing::Harness h(no_gpu());
    const NameRule no_angles = [](std::string_view name) {
        std::string out(name);
        for (char& c : out)
            if (c == '<') c = '_';
        return out;
    };
    FileDialogRequest request = save_as_request("Save As", dir.path(), "setup.exe", no_angles);
    // Copied before the request is moved into the dialog below; the flag it shares can then still
    // be read after the answer.
    const auto confirmed = request.replace_confirmed;
    h.run([&](Ui& ui) { start_file_dialog(ui, "file-info-save-as", std::move(request)); });
    // The typed name passes through both steps: "inst<aller" becomes "inst_aller" by the rule and
    // then "inst_aller.exe" by the default name's extension. No such file exists, so the flag
    // stays false.
    chooser.release((dir.path() / "inst<aller").string() + "\n", 0);
    EXPECT_EQ(pass_until_answer(h, "file-info-save-as"), dir.path() / "inst_aller.exe");
    EXPECT_FALSE(confirmed->load());
    // The order counts, as whole lists are compared. Folder and default name travel together in
    // one --filename argument, and the filter made from the extension comes before "All files".
    EXPECT_EQ(chooser.args(), (std::vector<std::string>{
                                  "--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
                                  "--filename=" + (dir.path() / "setup.exe").string(),
                                  "--file-filter=EXE | *.exe", "--file-filter=All files | *"}));
    // A default name without an extension offers "All files" only; a missing folder is not offered.
    const FileDialogRequest plain = save_as_request("Save As", dir.path() / "gone", "README");
    ASSERT_EQ(plain.chooser.filters.size(), 1u);
    EXPECT_EQ(plain.chooser.filters[0].globs, std::vector<std::string>{"*"});
    EXPECT_EQ(plain.chooser.folder, std::nullopt);
}

TEST(FileDialogs, EachSetUpAsksTheChooserItsOwnWay) {
    kzo::testing::TempDir dir("kzo-setups");
    const std::string d = dir.path().string();
    struct Case {
        const char* what;
        FileDialogRequest request;
        std::vector<std::string> args;
    };
    // No chooser is started here; only the argument lists are compared. A start folder is passed
    // with a closing slash, which marks it as a folder to open in. "/data/dl/a.zip" gives
    // "/data/dl/", and a bare "a.zip" has an empty parent and gives "./". A category folder that
    // is gone is left out, as is an empty folder field.
    const std::vector<Case> cases{
        {"torrent file",
         open_file_request("Open torrent file", "Torrent files", "torrent"),
         {"--file-selection", "--title=Open torrent file", "--file-filter=Torrent files | *.torrent"}},
        {"import site list",
         open_file_request("Import", "TXT", "txt"),
         {"--file-selection", "--title=Import", "--file-filter=TXT | *.txt"}},
        {"export site list",
         save_file_request("Export", "sites.txt", "TXT", "txt"),
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Export", "--filename=sites.txt",
          "--file-filter=TXT | *.txt"}},
        {"category folder that exists",
         existing_folder_request("Category folder", dir.path()),
         {"--file-selection", "--directory", "--title=Category folder", "--filename=" + d + "/"}},
        {"category folder that is gone",
         existing_folder_request("Category folder", dir.path() / "gone"),
         {"--file-selection", "--directory", "--title=Category folder"}},
        {"move to folder",
         move_to_folder_request("Move to folder", fs::path("/data/dl/a.zip")),
         {"--file-selection", "--directory", "--title=Move to folder", "--filename=/data/dl/"}},
        {"move a file without a folder",
         move_to_folder_request("Move to folder", fs::path("a.zip")),
         {"--file-selection", "--directory", "--title=Move to folder", "--filename=./"}},
        {"folder field",
         folder_field_request("/srv/batch"),
         {"--file-selection", "--directory", "--filename=/srv/batch/"}},
        {"empty folder field", folder_field_request(""), {"--file-selection", "--directory"}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::zenity_arguments(c.request.chooser), c.args) << c.what;
}

TEST(FileDialogs, AnAnswerAsksForOneRepaint) {
    testing::Harness h(no_gpu());
    std::atomic<bool> let_go{false};
    auto slow = [&](const platform::ChooserRequest&) {
        while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path("/x")}};
    };
    auto body = [&](Ui& ui) { start_file_dialog(ui, "rss-folder", folder_request(), slow); };
    h.run(body);
    // Empty passes let the window settle first, so that a wish for a pass left over from the
    // request cannot be mistaken for the one the answer brings.
    h.run_until_idle([](Ui&) {});
    EXPECT_FALSE(h.ctx().pass_wanted());  // the chooser is open, the window idles
    let_go = true;
    // Polls without running a pass. Nothing but the chooser's answer, arriving from its own
    // thread, is left to ask for one.
    EXPECT_TRUE(eventually([&] { return h.ctx().pass_wanted(); }, std::chrono::seconds(10)));
    EXPECT_EQ(pass_until_answer(h, "rss-folder"), fs::path("/x"));
}

// A field drawn before its body takes the path, in a window of its own that gets no input: the path shows
// without the user touching the window.
TEST(FileDialogs, AChosenPathShowsInTheFieldDrawnBeforeItWasTaken) {
    testing::Harness h(no_gpu());
    const ViewportId window = Id::from("scheduler-like");
    std::string field = "old";
    bool ask = true;
    auto chosen = [](const platform::ChooserRequest&) {
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path("/usr/bin/true")}};
    };
    const auto body = [&](Ui& root) {
        // The caption is drawn before the answer is taken, so the pass that takes the path has
        // already drawn "old". The new text needs one more pass, and no input arrives here to
        // cause it.
        root.ctx().show_window(window, {}, [&](Ui& ui) {
            (void)caption_at(ui, 10, 20, field, Rgba8{0, 0, 0, 255});
            // The body runs many times, but the exchange lets only the first run ask; otherwise
            // each answer taken would open another chooser.
            if (std::exchange(ask, false))
                (void)start_file_dialog(ui, "open-when-done", folder_request(), chosen);
            if (auto picked = take_pick_answer(ui, "open-when-done")) field = picked->string();
        });
    };
    h.run(body, 2);
    ASSERT_TRUE(eventually(
        [&] {
            // Runs on until no pass is wanted. If taking the answer did not ask for a further
            // pass, this would stop with the old caption still in the shape dump.
            h.run_until_idle(body);
            return field != "old";
        },
        std::chrono::seconds(10)));
    EXPECT_NE(h.shape_dump(window).find("\"/usr/bin/true\""), std::string::npos) << h.shape_dump(window);
}

TEST(FileDialogs, AQueueEntryOfAnotherTypeIsReplaced) {
    testing::Harness h(no_gpu());
    std::atomic<int> runs{0};
    auto counting = [&](const platform::ChooserRequest&) {
        ++runs;
        return platform::ChooserAnswer{};
    };
    h.run([&](Ui& ui) {
        // Puts an int where the queue is kept. The request must replace it with a real queue and
        // still run its chooser, rather than fail on the wrong type.
        ui.ctx().memory().put(Id::of(std::string_view("pending-system-dialogs")), 7);
        EXPECT_TRUE(start_file_dialog(ui, "video-folder", folder_request(), counting));
    });
    EXPECT_TRUE(eventually([&] { return runs == 1; }));
}

TEST(FileDialogs, TwoKeysAtOnceAnswerEachTheirOwn) {
    testing::Harness h(no_gpu());
    auto answer_with = [](std::string path) {
        // The path is captured by value because the runner is called after answer_with has
        // returned, when a reference to its parameter would dangle.
        return [path](const platform::ChooserRequest&) {
            return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path(path)}};
        };
    };
    h.run([&](Ui& ui) {
        EXPECT_TRUE(start_file_dialog(ui, "torrent-file", folder_request(), answer_with("/a.torrent")));
        EXPECT_TRUE(start_file_dialog(ui, "torrent-folder", folder_request(), answer_with("/downloads")));
    });
    std::optional<fs::path> file, folder;
    ASSERT_TRUE(eventually(
        [&] {
            // The two choosers may finish in either order and in different passes, so each answer
            // is kept as it comes and the wait ends when both are there.
            h.run([&](Ui& ui) {
                if (auto a = take_pick_answer(ui, "torrent-file")) file = a;
                if (auto a = take_pick_answer(ui, "torrent-folder")) folder = a;
            });
            return file && folder;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(*file, fs::path("/a.torrent"));
    EXPECT_EQ(*folder, fs::path("/downloads"));
}

TEST(FileDialogs, AskedFromAMenuItStartsTwoPassesAfterTheMenu) {
    testing::Harness h(no_gpu());
    std::atomic<int> runs{0};
    auto counting = [&](const platform::ChooserRequest&) {
        ++runs;
        return platform::ChooserAnswer{};
    };
    // Counts the requests not yet started. The mutex is held because the queue is shared with
    // other threads, and q, declared before the lock, keeps the queue alive until the lock is
    // released.
    auto queued = [&] {
        auto q = pending_dialog_queue(h.ctx());
        std::lock_guard lock(q->mutex);
        return q->jobs.size();
    };
    // The pass of the click: the menu is drawn and its command asks for the chooser.
    h.run([&](Ui& ui) {
        // Marks the menu as drawn in this pass, which holds the request back. It stays queued in
        // this pass and the next, and leaves the queue in the third, so the count reads 1, 1, 0.
        note_menu_drawn(ui.ctx(), ui.viewport());
        start_file_dialog(ui, "app-torrent-file", folder_request(), counting);
    });
    EXPECT_EQ(queued(), 1u);
    h.run([](Ui&) {});  // the menu is gone, but it was drawn in the pass before
    EXPECT_EQ(queued(), 1u);
    h.run([](Ui&) {});
    EXPECT_EQ(queued(), 0u);
    EXPECT_TRUE(eventually([&] { return runs == 1; }));
}

TEST(FileDialogs, AnAnswerForAnEarlierOpeningIsDropped) {
    testing::Harness h(no_gpu());
    const ViewportId window = Id::from("file-info");
    // Sets the number of the window's current opening. A request belongs to the number found when
    // it was made, and its answer is handed over only while that number still stands.
    auto open_count = [&](Ui& ui, std::uint64_t n) {
        ui.ctx().memory().put(window.with("dialog-opening"), n);
    };
    auto in_window = [&](std::function<void(Ui&)> body) {
        h.run([&](Ui& root) { root.ctx().show_window(window, {}, [&](Ui& ui) { body(ui); }); });
    };
    std::atomic<bool> let_go{false};
    auto slow = [&](const platform::ChooserRequest&) {
        while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path("/old")}};
    };
    in_window([&](Ui& ui) {
        open_count(ui, 1);
        EXPECT_TRUE(start_file_dialog(ui, "save", folder_request(), slow));
    });
    // The dialog closes and opens again while the first chooser is still up: the new opening may ask.
    in_window([&](Ui& ui) {
        // The number goes from 1 to 2 while the first chooser is held up by let_go. The same key
        // may therefore ask again, although its earlier chooser has not answered.
        open_count(ui, 2);
        EXPECT_TRUE(start_file_dialog(ui, "save", folder_request(), [](const platform::ChooserRequest&) {
            return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path("/new")}};
        }));
    });
    // From here both answers can arrive, in either order. Only "/new" was asked for under opening
    // 2, so "/old" must never end up in got.
    let_go = true;
    std::optional<fs::path> got;
    ASSERT_TRUE(eventually(
        [&] {
            in_window([&](Ui& ui) {
                if (auto a = take_pick_answer(ui, "save")) got = a;
            });
            return got.has_value();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(*got, fs::path("/new"));
    // An answer that arrives after the dialog reopened is never handed to the new opening.
    let_go = false;
    in_window([&](Ui& ui) { EXPECT_TRUE(start_file_dialog(ui, "save", folder_request(), slow)); });
    // The request above was made under opening 2; moving to 3 before the chooser is let go makes
    // its answer late.
    in_window([&](Ui& ui) { open_count(ui, 3); });
    let_go = true;
    // A dropped answer leaves no sign to poll for, so the test gives it time to arrive and then
    // looks in five passes, not just one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 5; ++i)
        in_window([&](Ui& ui) { EXPECT_EQ(take_pick_answer(ui, "save"), std::nullopt); });
}

TEST(FileDialogs, AnAnswerForAClosedWindowIsDroppedAndFreesTheKey) {
    testing::Harness h(no_gpu());
    const ViewportId first = Id::from("grabber-1"), second = Id::from("grabber-2");
    auto chosen = [](const platform::ChooserRequest&) {
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fs::path("/old")}};
    };
    h.run([&](Ui& root) {
        root.ctx().show_window(first, {}, [&](Ui& ui) {
            EXPECT_TRUE(start_file_dialog(ui, "grabber-folder", folder_request(), chosen));
        });
    });
    // The answer has not been taken when the window goes, so the key is still held by a window
    // that can no longer take it.
    h.run([](Ui&) {});  // the window is not asked for: it closes
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool queued = false;
    h.run([&](Ui& root) {
        // Another window uses the same key. It must not receive the path chosen for the first one,
        // and its own request must be accepted, which shows that the key was freed without a take.
        root.ctx().show_window(second, {}, [&](Ui& ui) {
            EXPECT_EQ(take_pick_answer(ui, "grabber-folder"), std::nullopt);
            queued = start_file_dialog(ui, "grabber-folder", folder_request(), chosen);
        });
    });
    EXPECT_TRUE(queued);
}

TEST(MenuKeys, AnOpenMenuTakesTypingButNotReleasesOrCtrl) {
    testing::Harness h(no_gpu());
    std::vector<Event> menu;
    std::vector<Event> window;
    bool menu_open = true;
    auto body = [&](Ui& ui) {
        // Taken before the window reads its events, so what the menu claims is already missing
        // from the second list. The menu is noted only afterwards, so a pass goes by the note of
        // the pass before it.
        menu = take_menu_input(ui.ctx(), ui.viewport());
        window = ui.input().events();
        if (menu_open) note_menu_drawn(ui.ctx(), ui.viewport());
    };
    // This pass has no input; it only notes the menu as drawn, so that the keys sent next find it
    // open.
    h.run(body);
    h.key(Key::Down).type("a").key(Key::C, Modifiers{.ctrl = true});
    h.run(body);
    auto key_events = [](const std::vector<Event>& events, Key key, bool pressed) {
        int n = 0;
        for (const auto& e : events)
            if (const auto* k = std::get_if<Event::KeyE>(&e.what);
                k && k->key == key && k->pressed == pressed)
                ++n;
        return n;
    };
    auto texts = [](const std::vector<Event>& events) {
        std::string out;
        for (const auto& e : events)
            if (const auto* t = std::get_if<Event::Text>(&e.what)) out += t->utf8;
        return out;
    };
    EXPECT_EQ(key_events(menu, Key::Down, true), 1);
    EXPECT_EQ(texts(menu), "a");
    EXPECT_EQ(
        key_events(menu, Key::Down, false) + key_events(menu, Key::C, true) + key_events(menu, Key::C, false),
        0);
    EXPECT_EQ(key_events(window, Key::Down, true), 0);
    EXPECT_EQ(texts(window), "");
    EXPECT_EQ(key_events(window, Key::Down, false), 1);  // the release of a key whose press the menu took
    EXPECT_EQ(key_events(window, Key::C, true), 1);      // Ctrl+C stays with the window
    // One pass without the menu gives the keyboard back.
    menu_open = false;
    // The menu is not noted in this pass, so the key press sent after it goes to the window again.
    h.run(body);
    h.key(Key::Down);
    h.run(body);
    EXPECT_TRUE(menu.empty());
    EXPECT_EQ(key_events(window, Key::Down, true), 1);
}

}  // namespace
}  // namespace kzo::ui::host
