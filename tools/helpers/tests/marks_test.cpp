/*
 * Runs the version switching of the helper tools on real temporary folders: a new version takes
 * over at once when the helper is idle, and is staged while a run holds a mark on it, until the
 * last release switches. A child process with a file lock plays a second program instance. The
 * later tests cover updates.json, which records such switches and is changed only under a lock,
 * and the removal of the own Deno, which depends on both the placed versions and the marks.
 */
#include "tools/helpers/marks.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

Installed make_version(const fs::path& folder, const std::string& version) {
    fs::create_directories(folder / version);
    fs::path exe = folder / version / "yt-dlp_linux";
    std::ofstream(exe) << version;
    return Installed{version, exe};
}

// Another process holding a lock on the mark, as a second program instance would.
class OtherProcessLock {
  public:
    OtherProcessLock(const fs::path& mark, bool shared) {
        platform::ProcessSpec spec;
        spec.program = "flock";
        // flock starts the shell only after it has the lock, so the printed word proves that the
        // lock is held. A shared lock lets other runs hold the mark too; an exclusive one does
        // not. The sleep limits how long a leftover child can live.
        spec.args = {shared ? "-s" : "-x", mark.string(), "sh", "-c", "echo held; exec sleep 60"};
        spec.stdin_data = std::nullopt;
        spec.stdout_mode = platform::OutputMode::Capture;
        std::promise<void> held;
        auto ready = held.get_future();
        // Setting a promise twice throws, so only the first line of output may do it. The promise
        // sits in shared storage because the callback can outlive this constructor.
        auto once = std::make_shared<std::once_flag>();
        auto p = std::make_shared<std::promise<void>>(std::move(held));
        platform::ProcessLines lines;
        lines.on_stdout_line = [p, once](std::string_view) {
            std::call_once(*once, [&] { p->set_value(); });
        };
        auto started = platform::Process::start(spec, lines);
        // A failed start marks the test as failed and leaves process_ empty, which the destructor
        // checks for.
        if (!started) {
            ADD_FAILURE() << started.error().text;
            return;
        }
        process_.emplace(std::move(*started));
        // Returns as soon as the child reports its lock, after ten seconds at the latest.
        ready.wait_for(std::chrono::seconds(10));
    }
    ~OtherProcessLock() {
        if (process_) process_->kill();
    }

  private:
    std::optional<platform::Process> process_;
};

TEST(PlaceNewVersion, SwitchesKeepsThePreviousAndDeletesTheRest) {
    testing::TempDir tools;
    const fs::path folder = tools.path() / "yt-dlp";
    Installed v1 = make_version(folder, "2025.01.15");
    ASSERT_TRUE(place_new_version(folder, v1));
    Installed v2 = make_version(folder, "2025.02.01");
    ASSERT_TRUE(place_new_version(folder, v2));
    EXPECT_EQ(read_installed_file(folder / "previous.json"), v1);
    Installed v3 = make_version(folder, "2025.03.01");
    // Plays the leftover of an unpacking that never finished; the next placing has to clear it
    // away.
    fs::create_directories(folder / ".unpacking-x");
    // The count belongs to the process and other tests move it too, so only the difference is
    // compared.
    const std::uint64_t before = helper_changes();
    auto placed = place_new_version(folder, v3);
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->staged);
    EXPECT_EQ(helper_changes(), before + 1);
    EXPECT_EQ(read_current(folder), v3);
    EXPECT_EQ(read_installed_file(folder / "previous.json"), v2);
    // With v3 current and v2 previous, v1 is the one that nothing refers to any more.
    EXPECT_FALSE(fs::exists(folder / "2025.01.15"));
    EXPECT_FALSE(fs::exists(folder / ".unpacking-x"));
    EXPECT_TRUE(fs::exists(folder / "2025.02.01"));
    // Placing the current one again keeps previous.json as it is.
    ASSERT_TRUE(place_new_version(folder, v3));
    // If v3 were noted as its own predecessor, v2 would lose its place as the version to go back
    // to and be deleted.
    EXPECT_EQ(read_installed_file(folder / "previous.json"), v2);
    EXPECT_TRUE(fs::exists(folder / "2025.02.01"));
}

TEST(PlaceNewVersion, StagesWhileAnotherProcessRunsTheHelperAndTheLastRunSwitches) {
    testing::TempDir tools;
    const fs::path folder = tools.path() / "yt-dlp";
    Installed v1 = make_version(folder, "2025.01.15");
    ASSERT_TRUE(place_new_version(folder, v1));
    Installed v2 = make_version(folder, "2025.02.01");
    {
        // The shared lock lets this process take its own mark on the same helper below, as two
        // running instances would.
        OtherProcessLock run(*mark_path(folder, ".in-use"), true);
        HelperUse mine = take_tool_use(v1.exe, {});
        ASSERT_EQ(mine.marks.size(), 1u);
        auto placed = place_new_version(folder, v2);
        ASSERT_TRUE(placed);
        // Staging leaves the current version as it is: v1 is in use, so v2 is only noted for
        // later.
        EXPECT_TRUE(placed->staged);
        EXPECT_EQ(read_staged(folder), v2);
        release_tool_use(std::move(mine));  // the other run still holds it
        EXPECT_EQ(read_current(folder), v1);
    }
    // The helper is found among the arguments too, not just as the program. The other process has
    // been killed by now, so this is the only run left and its release makes the switch.
    HelperUse last = take_tool_use("/usr/bin/true", {v1.exe.string(), "--flag"});
    ASSERT_EQ(last.marks.size(), 1u);
    release_tool_use(std::move(last));
    EXPECT_EQ(read_current(folder), v2);
    EXPECT_FALSE(fs::exists(folder / "staged.json"));
    // The state lies one level above the helper's folder and is keyed by that folder's name. The
    // switch on release records both versions there.
    UpdateState state = read_update_state(tools.path());
    ASSERT_TRUE(state.tools["yt-dlp"].updated);
    EXPECT_EQ(state.tools["yt-dlp"].updated->from, "2025.01.15");
    EXPECT_EQ(state.tools["yt-dlp"].updated->to, "2025.02.01");
}

// The switch a run's release makes deletes the unneeded versions on the releasing thread: they are gone
// once the release returns, so nothing of the switch outlives the run's owner.
TEST(PlaceNewVersion, TheLastReleaseHasDeletedTheUnneededVersionsAsItReturns) {
    testing::TempDir tools;
    const fs::path folder = tools.path() / "yt-dlp";
    Installed v1 = make_version(folder, "2025.01.15");
    ASSERT_TRUE(place_new_version(folder, v1));
    Installed v2 = make_version(folder, "2025.02.01");
    ASSERT_TRUE(place_new_version(folder, v2));
    // 200 files make the deletion slow enough that one left to another thread would probably still
    // be at work when the checks below run.
    for (int n = 0; n < 200; ++n) std::ofstream(folder / "2025.01.15" / ("part-" + std::to_string(n))) << n;
    Installed v3 = make_version(folder, "2025.03.01");
    HelperUse run = take_tool_use(v2.exe, {});
    ASSERT_EQ(run.marks.size(), 1u);
    auto placed = place_new_version(folder, v3);
    ASSERT_TRUE(placed);
    // A mark held by this same process is enough to stage; it takes no second instance.
    ASSERT_TRUE(placed->staged);
    release_tool_use(std::move(run));
    EXPECT_EQ(read_current(folder), v3);
    EXPECT_EQ(read_installed_file(folder / "previous.json"), v2);
    EXPECT_FALSE(fs::exists(folder / "2025.01.15"));
    EXPECT_TRUE(fs::exists(folder / "2025.02.01"));
}

TEST(InstallingMarker, IsBusyWhileAnotherProcessInstalls) {
    testing::TempDir tools;
    const fs::path folder = tools.path() / "node";
    {
        // An exclusive lock, since only one install of a helper may go on at a time.
        OtherProcessLock installing(*mark_path(folder, ".installing"), false);
        auto busy = installing_marker(folder, "node");
        ASSERT_FALSE(busy);
        EXPECT_EQ(fmt_install_error(busy.error()), "node is being installed or updated already");
    }
    // The same call succeeds once the other process is gone, so a dead installer does not block
    // the next one.
    EXPECT_TRUE(installing_marker(folder, "node"));
}

TEST(Marks, ARunOutsideEveryHelperFolderTakesNone) {
    testing::TempDir tools;
    // Neither the system program, nor a relative path that merely contains a helper's name, nor a
    // path inside an option points into a helper folder.
    EXPECT_TRUE(take_tool_use("/usr/bin/env", {"relative/yt-dlp/x", "--x=/tmp"}).marks.empty());
}

TEST(RollbackTarget, TakesPreviousElseTheNewestOlderFolder) {
    testing::TempDir tools;
    const fs::path folder = tools.path() / "yt-dlp";
    Installed current = make_version(folder, "2025.01.15");
    ASSERT_TRUE(place_new_version(folder, current));
    // Only one version was placed, so there is no previous one and the folders are searched. The
    // hidden folder is passed over, 2026.01.01 is newer than the current version, and 2024.12.31
    // beats 2024.11.01.
    make_version(folder, ".hidden");
    make_version(folder, "2024.12.31-old");
    make_version(folder, "2024.11.01");
    make_version(folder, "2026.01.01");
    auto target = rollback_target(folder);
    ASSERT_TRUE(target);
    // The suffix is cut from the version but stays in the path, because the program still lies in
    // the folder with the full name.
    EXPECT_EQ(target->version, "2024.12.31");
    EXPECT_EQ(target->exe, folder / "2024.12.31-old" / "yt-dlp_linux");
    EXPECT_FALSE(kept_version(folder, "2024.12.31"));
}

TEST(UpdateState, IsWrittenInItsExactFormAndADamagedFileIsKeptAside) {
    testing::TempDir tools;
    { std::ofstream(tools.path() / "updates.json") << "{\"auto\": tru"; }
    // The cut-off file can't be read, so the change starts from the defaults; that is where
    // "auto": true in the text below comes from.
    change_tool_state(tools.path(), "yt-dlp", [](ToolState& t) {
        t.next = 10;
        t.latest = "2025.01.15";
        t.updated = Updated{"1", "2", 5};
    });
    // A change that sets nothing still adds the tool, as an empty object.
    change_tool_state(tools.path(), "ffmpeg", [](ToolState&) {});
    std::ifstream in(tools.path() / "updates.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Tools come sorted by name, not in the order they were added, unset fields are left out and
    // there is no line break at the end.
    EXPECT_EQ(
        text,
        "{\n  \"auto\": true,\n  \"tools\": {\n    \"ffmpeg\": {},\n    \"yt-dlp\": {\n      \"next\": 10,\n"
        "      \"latest\": \"2025.01.15\",\n      \"updated\": {\n        \"from\": \"1\",\n        \"to\": "
        "\"2\",\n"
        "        \"at\": 5\n      }\n    }\n  }\n}");
    std::ifstream bad(tools.path() / "updates.json.bad");
    std::string kept((std::istreambuf_iterator<char>(bad)), {});
    EXPECT_EQ(kept, "{\"auto\": tru");
}

// Without its lock (here the lock folder's place is taken by a file) updates.json is left as it was, damaged
// or not: another process's change in between would otherwise be lost.
TEST(UpdateState, IsNeverWrittenWithoutItsLock) {
    testing::TempDir tools;
    { std::ofstream(tools.path() / ".locks") << "not a folder"; }
    { std::ofstream(tools.path() / "updates.json") << "{\"auto\": false}"; }
    // The caller still gets the state with its change applied, on top of what the file said; only
    // the writing is left out.
    UpdateState seen = change_tool_state(tools.path(), "yt-dlp", [](ToolState& t) { t.skip = "2025.02.01"; });
    EXPECT_FALSE(seen.auto_updates);
    EXPECT_EQ(tool_state(seen, ToolKind::YtDlp).skip, std::optional<std::string>("2025.02.01"));
    std::ifstream in(tools.path() / "updates.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{\"auto\": false}");

    { std::ofstream(tools.path() / "updates.json") << "{\"auto\": tru"; }
    change_tool_state(tools.path(), "yt-dlp", [](ToolState&) {});
    // Putting a damaged file aside is a change as well, so it does not happen without the lock.
    EXPECT_FALSE(fs::exists(tools.path() / "updates.json.bad"));
    std::ifstream damaged(tools.path() / "updates.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(damaged)), {}), "{\"auto\": tru");
}

// A change that was not kept says why: the lock not taken, or the save failed, each with the system's words.
TEST(UpdateState, AChangeNotKeptSaysWhy) {
    struct Case {
        fs::path in_the_way;  // under the tools folder; a folder, except the lock folder's place as a file
        UpdateStateFailure::Kind kind;
        std::string words;
    };
    // The second path makes updates.json itself a folder with something in it, which a file can't
    // replace.
    const Case cases[] = {
        {".locks", UpdateStateFailure::Kind::Lock, "couldn't lock updates.json: "},
        {"updates.json/in-the-way", UpdateStateFailure::Kind::Save, "couldn't save updates.json: "},
    };
    for (const Case& c : cases) {
        testing::TempDir tools;
        if (c.kind == UpdateStateFailure::Kind::Lock)
            std::ofstream(tools.path() / c.in_the_way) << "not a folder";
        else
            fs::create_directories(tools.path() / c.in_the_way);
        auto changed =
            change_update_state_saved(tools.path(), [](UpdateState& s) { s.auto_updates = false; });
        ASSERT_FALSE(changed) << c.words;
        EXPECT_EQ(changed.error().kind, c.kind);
        ASSERT_TRUE(changed.error().io) << c.words;
        // The expected text is the fixed start plus the system's own words, so it does not depend
        // on the machine's language.
        EXPECT_EQ(update_state_failure_text(changed.error()), c.words + changed.error().io->text);
        EXPECT_TRUE(fs::exists(tools.path() / c.in_the_way)) << c.words;
    }
    // This kind has no system error: its text is the JSON error alone, without a start of its own.
    const UpdateStateFailure unwritten{UpdateStateFailure::Kind::Write, std::nullopt,
                                       json::Error{"a number that is not finite", std::nullopt}};
    EXPECT_EQ(update_state_failure_text(unwritten), "a number that is not finite");
}

// The own Deno goes once the own Node.js is in place and no run uses it any more; each step says so.
TEST(Marks, TheOwnDenoGoesOnceNodeIsInAndNoRunUsesIt) {
    testing::TempDir tools;
    const fs::path deno = tools.path() / "deno";
    const Installed own_deno = make_version(deno, "2.3.0");
    ASSERT_TRUE(place_new_version(deno, own_deno));
    std::vector<std::string> logged;
    // The sink writes into the local list and keeps only the lines of one target, so other log
    // output can't disturb the comparison.
    log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
        if (target == "kzo_tools::deno") logged.emplace_back(message);
    });
    // Nothing is logged here either, as the list at the end holds just the two later messages.
    remove_own_deno(tools.path());  // no own Node.js yet
    EXPECT_TRUE(fs::exists(own_deno.exe));
    const fs::path node = tools.path() / "node";
    ASSERT_TRUE(place_new_version(node, make_version(node, "24.1.0")));
    {
        // The path is recognised behind its "deno:" prefix, the form in which a run is told which
        // runtime to use.
        HelperUse video = take_tool_use("/usr/bin/true", {"deno:" + own_deno.exe.string()});
        ASSERT_EQ(video.marks.size(), 1u);
        remove_own_deno(tools.path());
        EXPECT_TRUE(fs::exists(own_deno.exe));
        release_tool_use(std::move(video));
    }
    remove_own_deno(tools.path());
    // The sink refers to the local list and must be gone before that list is.
    log::set_sink({});
    EXPECT_FALSE(fs::exists(deno));
    EXPECT_TRUE(fs::exists(node));
    EXPECT_EQ(logged, (std::vector<std::string>{"KZO's own Deno is in use: removed once its runs end",
                                                "KZO's own Deno removed: its Node.js takes its place"}));
}

}  // namespace
}  // namespace kzo::tools
