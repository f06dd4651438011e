/*
 * Sends requests through answer_query on a core with an empty store, fake ports and a clock moved
 * by hand, and compares the answers with exact JSON lines or the parsed list. Two tables cover
 * which switch guards which member and which folders an assistant may add to. The tests of free
 * space and file presence follow a background measurement: a listing starts it, the test waits for
 * the result under the record's lock, and a later listing shows it.
 */
#include "app/core/intake/answers/queries.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::eventually;

class Queries : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildOptions options = fixture.options();
        // The core gets a pointer to this member, so the clock has to outlive it; TearDown drops
        // the core before the fixture's members are destroyed.
        options.clock = &clock;
        options.services = std::make_shared<testing::FakePorts>();
        core = fixture.build(testing::empty_store(), std::move(options));
        // With no window to hand links to, an add is carried out within the query, which lets the
        // tests compare the answer with the new item's id.
        core->headless = true;
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    static ipc::IpcRequest list() {
        ipc::IpcRequest r;
        r.query = "list";
        return r;
    }
    // Gives nullopt when the answer is not a list, such as the "api-off" error, so a test can use
    // it to see whether a listing was served.
    std::optional<ipc::ListAnswer> listed(ipc::IpcRequest r = list()) {
        auto answer = ipc::read_list_answer(answer_query(core->intake_context().links(), std::move(r)));
        return answer ? std::optional(*answer) : std::nullopt;
    }

    platform::FakeClock clock;
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

// Besides an exact line or the empty string, answer may be "recent", which asks only that the line
// begins like a recent-downloads answer.
struct DispatchCase {
    const char* what;
    std::function<void(ipc::IpcRequest&)> request;
    bool api_on;
    bool remote_on;
    std::string answer;  // exact line; empty: a list answer
};

// Both switches are set anew for each case, so the cases do not depend on their order. Local rows
// often have the remote switch off and phone rows the automation switch off, which shows that each
// side obeys only its own.
TEST_F(Queries, DispatchFollowsTheSwitchesAndTheRequestsMembers) {
    const std::string api_off =
        R"j({"error":"the automation API is off (kivodownloadmanager-cli api on)","code":"api-off"})j";
    const std::string remote_off = R"j({"error":"the remote control is off","code":"remote-off"})j";
    const std::vector<DispatchCase> cases = {
        {"local list, switch off", [](auto& r) { r.query = "list"; }, false, true, api_off},
        {"local list, switch on", [](auto& r) { r.query = "list"; }, true, false, ""},
        {"phone list, switch off", [](auto& r) { r.query = "list", r.from_remote = true; }, false, true, ""},
        {"phone, remote off", [](auto& r) { r.query = "list", r.from_remote = true; }, true, false,
         remote_off},
        {"phone cannot turn the switch", [](auto& r) { r.api = true, r.from_remote = true; }, false, true,
         R"j({"error":"unknown query None"})j"},
        {"query in capitals", [](auto& r) { r.query = "LIST"; }, true, false,
         R"j({"error":"unknown query Some(\"LIST\")"})j"},
        {"query with a quote", [](auto& r) { r.query = "a\"b"; }, true, false,
         R"j({"error":"unknown query Some(\"a\\\"b\")"})j"},
        {"nothing asked", [](auto& r) { r.ids = {1}; }, true, false, R"j({"error":"unknown query None"})j"},
        {"unknown action", [](auto& r) { r.action = "resume"; }, true, false,
         R"j({"error":"unknown action resume"})j"},
        {"unknown queue", [](auto& r) { r.action = "stop_queue", r.queue = "Nope"; }, true, false,
         R"j({"error":"no such queue","code":"unknown-queue"})j"},
        {"pair, switch off", [](auto& r) { r.pair = true; }, false, true,
         R"j({"error":"the remote control isn't listening (Options → Remote)","code":"remote-off"})j"},
        {"pair, no server", [](auto& r) { r.pair = true; }, true, true,
         R"j({"error":"the remote control isn't listening (Options → Remote)","code":"remote-off"})j"},
        {"recent downloads, switch off", [](auto& r) { r.recent = ipc::RecentAsk{}; }, false, false,
         "recent"},
        {"recent action that changes, switch off",
         [](auto& r) {
             // The list is empty, so "gone" proves that the request got past the switch to the
             // lookup by id. A request held back would have answered "api-off".
             r.recent_act = ipc::RecentAct{"pause", 1};
         },
         false, false, R"j({"done":false,"why":"gone"})j"},
        {"recent action that only looks, switch off",
         [](auto& r) {
             // Id 1 is looked up before the file's state, so this too is "gone" and not "cant" or
             // "missing".
             r.recent_act = ipc::RecentAct{"open", 1};
         },
         false, false, R"j({"done":false,"why":"gone"})j"},
        {"unreadable checksum", [](auto& r) { r.url = "http://127.0.0.1:9/a", r.checksum = "xyz"; }, false,
         false,
         R"j({"error":"not a readable checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32, optionally named \"sha256:…\")","code":"bad-request"})j"},
    };
    for (const DispatchCase& c : cases) {
        change_settings(*core, [&](model::Settings& s) {
            s.automation_api = c.api_on;
            s.remote_on = c.remote_on;
        });
        ipc::IpcRequest r;
        c.request(r);
        std::string answer = answer_query(core->intake_context().links(), r);
        if (c.answer.empty())
            EXPECT_TRUE(ipc::read_list_answer(answer)) << c.what << ": " << answer;
        else if (c.answer == "recent")
            EXPECT_TRUE(answer.starts_with(R"({"downloads":[)")) << c.what << ": " << answer;
        else
            EXPECT_EQ(answer, c.answer) << c.what;
        // Catches a request that changes the switch on its way, above all the phone's "api"
        // request, which must end as an unknown query.
        EXPECT_EQ(core->settings->automation_api, c.api_on) << c.what;
    }
    // The checksum case carries a link as well, so this also shows that a bad checksum is refused
    // before anything is added.
    EXPECT_TRUE(core->items().empty());
}

TEST_F(Queries, SwitchIsObeyedWhateverItWasAndTheNextListIsServed) {
    ipc::IpcRequest on;
    on.api = true;
    const std::uint64_t revision = core->list_revision();
    EXPECT_EQ(answer_query(core->intake_context().links(), on), R"({"api":true})");
    EXPECT_TRUE(core->settings->automation_api);
    // Setting the switch must also change the list revision, not just the stored setting.
    EXPECT_NE(core->list_revision(), revision);
    EXPECT_TRUE(listed());
    ipc::IpcRequest off;
    off.api = false;
    EXPECT_EQ(answer_query(core->intake_context().links(), off), R"({"api":false})");
    // The refusal is an error line that does not parse as a list, so listed() is empty.
    EXPECT_FALSE(listed());
}

TEST_F(Queries, QueueActionsWithoutAQueueActOnTheFirst) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    ipc::IpcRequest start;
    start.action = "start_queue";
    // Both lists are empty because queue actions answer with a default outcome; whether the queue
    // really started is checked on the store.
    EXPECT_EQ(answer_query(core->intake_context().links(), start), R"({"done":[],"skipped":[]})");
    EXPECT_TRUE(queue_is_running(core->command_context().store, 0));
    ipc::IpcRequest stop;
    stop.action = "stop_queue";
    // The stop names the first queue while the start named none, so one test covers both ways of
    // finding the index.
    stop.queue = core->queues().front().name;
    EXPECT_EQ(answer_query(core->intake_context().links(), stop), R"({"done":[],"skipped":[]})");
    EXPECT_FALSE(queue_is_running(core->command_context().store, 0));
}

TEST_F(Queries, DownloadWithAChecksumIsAddedAndAnsweredWithItsId) {
    ipc::IpcRequest r;
    r.url = "http://127.0.0.1:9/sum.bin";
    // A SHA-256 has 256 bits, which makes 64 hex digits of 4 bits each. A shorter string would not
    // be a readable checksum.
    r.checksum = "sha256:" + std::string(64, 'a');
    r.later = true;
    // The test leaves the automation switch alone, because a link with a checksum is answered
    // before that switch is looked at.
    std::string answer = answer_query(core->intake_context().links(), r);
    // Stops the test on a wrong count, since front() below needs an item.
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(answer, R"({"id":)" + std::to_string(core->items().front().id) + R"(,"pending":false})");
    ASSERT_TRUE(core->items().front().checksum);
}

// The request function gets an add that is already filled in and changes only what its case is
// about.
struct AssistantAddCase {
    const char* what;
    bool api_on;
    std::function<void(ipc::IpcRequest&, const fs::path& downloads)> request;
    std::string answer;  // exact line; "id": the new download's id answer
};

// Accepted folders are compared by the new item's destination, refused ones by the exact error and
// an unchanged list. The refusals cover folders elsewhere, links leading out, malformed paths, a
// file name with folders in it and an unknown queue.
TEST_F(Queries, AnAssistantsAddNeedsTheSwitchAndAFolderMeantForDownloads) {
    const fs::path downloads = fixture.dir.path() / "Downloads";
    fs::create_directories(downloads / "Sub");
    fs::create_directories(fixture.dir.path() / "autostart");
    // A link inside the downloads folder that leads out of it.
    fs::create_directory_symlink(fixture.dir.path() / "autostart", downloads / "out");
    // The target of this link does not exist. A folder below it must be refused all the same,
    // since the target could be created later and would lie outside the downloads folder.
    fs::create_directory_symlink(fixture.dir.path() / "not-yet", downloads / "nowhere");
    const std::string api_off =
        R"j({"error":"the automation API is off (kivodownloadmanager-cli api on)","code":"api-off"})j";
    const std::string outside =
        R"j({"error":"the folder must lie inside one of the app's download folders","code":"bad-request"})j";
    // The "-evil" case gives a path such as ".../Downloads-evil", which starts with the same
    // characters as ".../Downloads" but is a sibling. Comparing the paths as plain text would let
    // it through.
    const std::vector<AssistantAddCase> cases = {
        {"switch off", false, [](auto&, auto&) {}, api_off},
        {"default folder", true, [](auto&, auto&) {}, "id"},
        {"a folder below the downloads folder", true, [](auto& r, auto& d) { r.dir = (d / "Sub").string(); },
         "id"},
        {"the start-up folder", true,
         [&](auto& r, auto&) { r.dir = (fixture.dir.path() / "autostart").string(); }, outside},
        {"a link out of the downloads folder", true, [](auto& r, auto& d) { r.dir = (d / "out").string(); },
         outside},
        {"a folder sharing only the name's start", true,
         [](auto& r, auto& d) { r.dir = d.string() + "-evil"; }, outside},
        {"a magnet into the start-up folder", true,
         [&](auto& r, auto&) {
             // Replaces the plain link set in the loop, to show that the folder rule holds for
             // magnets as well.
             r.url = "magnet:?xt=urn:btih:00112233445566778899aabbccddeeff00112233";
             r.dir = (fixture.dir.path() / "autostart").string();
         },
         outside},
        {"a link to nothing yet", true, [](auto& r, auto& d) { r.dir = (d / "nowhere" / "sub").string(); },
         outside},
        {"a NUL in the folder", true,
         [](auto& r, auto& d) { r.dir = (d / "Sub").string() + std::string(1, '\0') + "x"; },
         R"j({"error":"the folder must not contain NUL or other control characters","code":"bad-request"})j"},
        {"a relative folder", true, [](auto& r, auto&) { r.dir = "Downloads"; },
         R"j({"error":"the folder must be a full path without \".\" or \"..\" parts","code":"bad-request"})j"},
        {"a name with a folder in it", true, [](auto& r, auto&) { r.name = "../../.bashrc"; },
         R"j({"error":"the file name must be a plain file name, without folders","code":"bad-request"})j"},
        {"an unknown queue", true, [](auto& r, auto&) { r.queue = "Nope"; },
         R"j({"error":"no such queue","code":"unknown-queue"})j"},
    };
    for (const AssistantAddCase& c : cases) {
        change_settings(*core, [&](model::Settings& s) { s.automation_api = c.api_on; });
        ipc::IpcRequest r;
        r.url = "http://127.0.0.1:9/asked.bin";
        r.silent = true;
        r.later = true;
        r.assistant = true;
        // Runs after the common members are set, so a case can replace any of them, as the magnet
        // does with the url.
        c.request(r, downloads);
        // The add has to count as a query, because its sender waits for the outcome as an answer.
        ASSERT_TRUE(ipc::is_query(r));
        // Taken anew for each case, since the accepted ones leave their downloads in the core.
        const std::size_t before = core->items().size();
        std::string answer = answer_query(core->intake_context().links(), r);
        if (c.answer == "id") {
            ASSERT_EQ(core->items().size(), before + 1) << c.what << ": " << answer;
            EXPECT_EQ(answer, R"({"id":)" + std::to_string(core->items().back().id) + R"(,"pending":false})")
                << c.what;
            EXPECT_TRUE(core->items().back().dest.string().starts_with(downloads.string())) << c.what;
        } else {
            EXPECT_EQ(answer, c.answer) << c.what;
            // The error text alone would not show that nothing was added before the refusal.
            EXPECT_EQ(core->items().size(), before) << c.what;
        }
    }
}

TEST_F(Queries, ListCarriesQueuesCategoriesAndRows) {
    change_settings(*core, [&](model::Settings& s) {
        s.automation_api = true;
        s.custom_categories.push_back({4, "Papers", "pdf", std::nullopt});
        // The last member hides the category here: Video must be missing from the keys below.
        s.builtin_categories.push_back({{model::Category::Video, 0}, std::nullopt, std::nullopt, true});
        // Only the shown name is replaced. The key stays "Music", so a client that stores keys is
        // not affected by renaming.
        s.builtin_categories.push_back({{model::Category::Music, 0}, "Songs", std::nullopt, false});
    });
    ipc::IpcRequest add;
    // This download lands in the first queue, which the check of queues[0].ids relies on.
    add.url = "http://127.0.0.1:9/one.bin";
    add.later = true;
    add.checksum = "sha256:" + std::string(64, 'b');
    (void)answer_query(core->intake_context().links(), add);
    auto answer = listed();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->downloads.size(), 1u);
    EXPECT_EQ(answer->downloads[0].url, "http://127.0.0.1:9/one.bin");
    EXPECT_EQ(answer->speed, 0u);
    ASSERT_EQ(answer->queues.size(), core->queues().size());
    EXPECT_EQ(answer->queues[0].ids, std::vector<std::uint64_t>{core->items()[0].id});
    ASSERT_FALSE(answer->categories.empty());
    EXPECT_EQ(answer->categories.front().key, "General");
    // The custom category comes after the built-in ones and has its own name as its key.
    EXPECT_EQ(answer->categories.back().key, "Papers");
    std::vector<std::string> keys;
    for (const auto& c : answer->categories) keys.push_back(c.key);
    // Reaching end() means that the hidden category was not found.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "Video"), keys.end());
    auto music = std::find_if(answer->categories.begin(), answer->categories.end(),
                              [](const auto& c) { return c.key == "Music"; });
    ASSERT_NE(music, answer->categories.end());
    EXPECT_EQ(music->name, "Songs");
}

TEST_F(Queries, FreeSpaceIsMeasuredOnceInTenSecondsAndReportedFromTheNextAnswer) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    auto first = listed();
    ASSERT_TRUE(first);
    // The first listing only starts the measurement and answers with what is known by then, which
    // is nothing.
    EXPECT_EQ(first->free, std::nullopt);
    // The measurement ends on its own time and not by the fake clock, so the test waits for it and
    // reads the record under its mutex.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(core->intake.free_space->mutex);
        return core->intake.free_space->known;
    }));
    // One millisecond short of ten seconds: the second listing reports the stored value and starts
    // no new measurement, so starts stays 1.
    clock.advance(std::chrono::milliseconds(9999));
    auto second = listed();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->free.has_value());
    {
        // The inner block gives the lock back before the next listing, which works on the same
        // record.
        std::lock_guard lock(core->intake.free_space->mutex);
        EXPECT_EQ(core->intake.free_space->starts, 1u);
    }
    // Now 9999 + 1 = 10000 ms have passed, so this listing starts the second measurement. The
    // count is checked at once, without waiting for the result.
    clock.advance(std::chrono::milliseconds(1));
    (void)listed();
    std::lock_guard lock(core->intake.free_space->mutex);
    EXPECT_EQ(core->intake.free_space->starts, 2u);
}

TEST_F(Queries, FreeSpaceOfAMissingFolderIsThatOfItsNearestParent) {
    FreeSpaceRecord record;
    // None of the three levels exists, so the measurement has to climb to the temporary folder. It
    // is called directly here and has finished when it returns.
    refresh_free_space(fixture.dir.path() / "not" / "there" / "yet", record);
    EXPECT_TRUE(record.known);
    EXPECT_GT(record.free, 0u);
}

TEST_F(Queries, FinishedFilesPresenceComesFromTheCacheCheckedAtMostEveryFourSeconds) {
    change_settings(*core, [&](model::Settings& s) { s.automation_api = true; });
    const fs::path file = fixture.dir.path() / "done.bin";
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // first check.
    std::ofstream(file) << "x";
    model::Item item;
    item.id = 50;
    item.url = "http://127.0.0.1:9/done.bin";
    item.dest = file;
    item.status = model::DownloadStatus::Complete;
    core->add_item(item);
    // Every call is a full listing and may itself start a check, so how often it is called matters
    // to the steps below.
    auto exists_now = [&] { return listed()->downloads.front().exists; };
    auto checked = [&] {
        std::lock_guard lock(core->intake.presence->mutex);
        auto entry = core->intake.presence->entries.find(file);
        // found is an optional, and here it only has to hold a result, be it true or false. Which
        // one it is gets checked by the next listing.
        return entry != core->intake.presence->entries.end() && !entry->second.pending && entry->second.found;
    };

    EXPECT_EQ(exists_now(), std::nullopt);  // asked before the first check ends
    ASSERT_TRUE(eventually(checked));
    EXPECT_EQ(exists_now(), true);
    fs::remove(file);
    // Three seconds are within the four, so the deleted file is still reported as there.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(exists_now(), true);  // not read again within 4 seconds
    {
        std::lock_guard lock(core->intake.presence->mutex);
        // No check is under way either, so the old answer came from the cache and not from a check
        // that had yet to finish.
        EXPECT_FALSE(core->intake.presence->entries.at(file).pending);
    }
    // 3 + 1 = 4 seconds since the check, so the next listing starts a new one. Its own answer is
    // ignored, as the result may come later.
    clock.advance(std::chrono::seconds(1));
    (void)exists_now();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(core->intake.presence->mutex);
        const PresenceEntry& entry = core->intake.presence->entries.at(file);
        // An empty optional is not equal to false, so this waits for a real "not found" and not
        // merely for a missing result.
        return !entry.pending && entry.found == false;
    }));
    EXPECT_EQ(exists_now(), false);
    // A phone never learns about the disk.
    ipc::IpcRequest phone = list();
    phone.from_remote = true;
    // Without the remote switch the phone would get an error line, and listed() would have no list
    // to look into.
    change_settings(*core, [&](model::Settings& s) { s.remote_on = true; });
    // The cache holds a result for this file by now, so the missing value comes from the phone's
    // request and not from a check still to be made.
    EXPECT_EQ(listed(phone)->downloads.front().exists, std::nullopt);
}

// An entry can leave the cache while its file is being checked, and the late result must not bring
// it back. The second path stands for such an entry.
TEST(RefreshFilePresence, WritesOnlyEntriesStillThere) {
    kzo::testing::TempDir dir{"presence"};
    PresenceCache cache;
    cache.entries[dir.path()] = PresenceEntry{};
    // Marked as a listing would leave it while a check runs, so that the test can see the mark
    // being cleared.
    cache.entries[dir.path()].pending = true;
    platform::FakeClock clock;
    // Called directly, so the results can be read at once, without waiting or locking.
    refresh_file_presence({dir.path(), dir.path() / "gone"}, cache, clock);
    // Still one entry: writing through operator[] for the second path would have made it two.
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries.at(dir.path()).found, true);
    EXPECT_FALSE(cache.entries.at(dir.path()).pending);
    // The time of the check is taken from the given clock, and the fake one has not moved since,
    // so the two are equal.
    EXPECT_EQ(cache.entries.at(dir.path()).last_check, clock.steady_now());
}

}  // namespace
}  // namespace kzo::app
