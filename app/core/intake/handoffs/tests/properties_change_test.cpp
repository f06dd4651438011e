// A download's properties: the form its window opens with, the change record its OK makes (which address,
// referer, login, routing and connection settings count as changed), and the record applied to the list:
// each notable change logged, the login kept in memory only, the resume side file naming the new address,
// a move only to another folder, and a record for a download that is gone changing nothing.

#include "app/core/intake/handoffs/properties_change.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/intake/handoffs/new_address.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

// A stopped download with a plain address, the state in which the form may change it. The records
// below find it by id 7.
model::Item item_at(std::string url) {
    model::Item item;
    item.id = 7;
    item.url = std::move(url);
    item.file_name = "a.zip";
    item.dest = "/downloads/a.zip";
    item.status = model::DownloadStatus::Stopped;
    return item;
}

TEST(PropertiesChange, ANewAddressIsTakenOnlyWhereTheRowMayChange) {
    struct Case {
        std::string name;
        std::string typed;
        std::function<void(model::Item&)> setup;
        bool running;
        // What the change record carries as its address; no value means the download keeps the one
        // it has.
        std::optional<std::string> taken;
    } cases[] = {
        {"a new address", " https://new.example/b.zip ", {}, false, "https://new.example/b.zip"},
        {"the same address in other letters", "HTTPS://OLD.example/a.zip", {}, false, std::nullopt},
        {"ftp is one the program downloads",
         "ftp://files.example/a.zip",
         {},
         false,
         "ftp://files.example/a.zip"},
        {"a file address", "file:///etc/passwd", {}, false, std::nullopt},
        {"only blanks", "   ", {}, false, std::nullopt},
        {"a running download", "https://new.example/b.zip", {}, true, std::nullopt},
        {"a complete one", "https://new.example/b.zip",
         [](model::Item& i) { i.status = model::DownloadStatus::Complete; }, false, std::nullopt},
        {"one being moved", "https://new.example/b.zip", [](model::Item& i) { i.move_from = "/old/a.zip"; },
         false, std::nullopt},
        {"a torrent", "https://new.example/b.zip", [](model::Item& i) { i.torrent = model::TorrentSpec{}; },
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Item item = item_at("https://old.example/a.zip");
        // Calling an empty std::function throws, and the cases without a setup leave it empty.
        if (c.setup) c.setup(item);
        PropertiesForm form = properties_form_of(item, std::nullopt);
        // Only the address differs from what the form was filled with, so an address in the record
        // can come from nowhere but the typed text.
        form.address = c.typed;
        const PropertiesChange change = properties_change_from(form, item, c.running);
        // Compared as text, so a case without an address and one with it fit into a single
        // expectation.
        EXPECT_EQ(change.address ? std::optional(change.address->serialize()) : std::nullopt, c.taken);
    }
}

TEST(PropertiesChange, OkAcceptsOnlyAnAddressOfASchemeTheProgramDownloads) {
    struct Case {
        std::string text;
        // When the field cannot be edited, its text is not judged: the same file address is
        // refused in an editable field and accepted in a locked one, so OK is not blocked by
        // something the user cannot correct.
        bool editable, accepted;
    } cases[] = {{"https://example.org/f", true, true}, {"ftpes://example.org/f", true, true},
                 {"file:///tmp/f", true, false},        {"   ", true, false},
                 {"not an address", true, false},       {"file:///tmp/f", false, true}};
    for (const Case& c : cases) EXPECT_EQ(address_acceptable(c.text, c.editable), c.accepted) << c.text;
}

TEST(PropertiesChange, AWindowClosedWithoutEditsChangesNothingButTheDescriptionsText) {
    model::Item item = item_at("https://old.example/a.zip");
    item.description = "  kept as typed ";
    item.referer = "https://page.example/";
    item.own.headers = {{"X-A", "1"}};
    item.direct = true;
    // The form is filled from the item and handed straight back, so whatever the record holds here
    // is what an OK without edits sends.
    const PropertiesChange change =
        properties_change_from(properties_form_of(item, Login{"me", "pw"}), item, false);
    EXPECT_EQ(change.description, "  kept as typed ");
    // Referer and login are restated even when unedited, because apply_properties reads their
    // absence as cleared. Address, request and direct work the other way round: left out, they
    // mean no change.
    EXPECT_EQ(change.referer, std::optional<std::string>("https://page.example/"));
    EXPECT_EQ(change.sign_in, (std::optional<Login>(Login{"me", "pw"})));
    EXPECT_EQ(change.address, std::nullopt);
    EXPECT_EQ(change.request, std::nullopt);
    EXPECT_EQ(change.direct, DirectChoice::Unchanged);
    EXPECT_EQ(change.id, 7u);
}

TEST(PropertiesChange, EditedFieldsMakeTheirChanges) {
    model::Item item = item_at("https://old.example/a.zip");
    PropertiesForm form = properties_form_of(item, std::nullopt);
    form.referer = "   ";
    // Without a user name the password is dropped and the record has no login, which clears the
    // one held when it is applied.
    form.login = "";
    form.password = "ignored without a user";
    form.direct = true;
    // One edited setting is enough for the record to carry the request settings; with none edited
    // the request stays empty, as in the test above.
    form.request.connections = 4;
    PropertiesChange change = properties_change_from(form, item, false);
    EXPECT_EQ(change.referer, std::nullopt) << "a cleared referer is absent, not empty";
    EXPECT_EQ(change.sign_in, std::nullopt);
    EXPECT_EQ(change.direct, DirectChoice::Directly);
    ASSERT_TRUE(change.request);
    EXPECT_EQ(change.request->connections, std::optional<std::uint32_t>(4));
    // The choice depends on both sides: form true against item false gives Directly, form false
    // against item true gives ThroughDebrid, and equal values give Unchanged.
    item.direct = true;
    form.direct = false;
    EXPECT_EQ(properties_change_from(form, item, false).direct, DirectChoice::ThroughDebrid);
}

TEST(PropertiesChange, AVideosFileAddressIsShownButNeverTakenBack) {
    model::Item item = item_at("https://video.example/watch?v=1");
    item.video = model::VideoSpec{};
    item.file_url = "https://cdn.example/v.mp4";
    PropertiesForm form = properties_form_of(item, std::nullopt);
    // The form shows the file's address instead of the watch page's, and address_derived marks it
    // as not typed.
    EXPECT_EQ(form.address, "https://cdn.example/v.mp4");
    EXPECT_TRUE(form.address_derived);
    // The shown text differs from item.url, yet it must not count as an edit: otherwise a plain OK
    // would replace the page's address with the file's.
    EXPECT_EQ(properties_change_from(form, item, false).address, std::nullopt);
}

// Frame after frame: a running video's shown address follows the address its run fetches now.
TEST(PropertiesChange, ARunningVideosAddressFollowsItsRunEveryFrame) {
    model::Item video = item_at("https://video.example/watch?v=1");
    video.video = model::VideoSpec{};
    video.file_url = "https://cdn.example/v.mp4";
    // Builds the facts of a live run whose snapshot may lack an address. That is a different case
    // from the default RunFacts of the first step, which has no live run.
    const auto run_at = [](std::optional<std::string> address) {
        RunFacts run;
        run.live_run = true;
        run.snapshot = SnapshotFacts{};
        run.snapshot->current_url = std::move(address);
        return run;
    };
    // The steps share one form, so their order matters. The last step expects the file address
    // because the step before it put that text there; follow_live_address then leaves it alone and
    // only ends the following.
    struct Step {
        std::string name;
        RunFacts run;
        std::string shown;
        bool follows;
    } steps[] = {
        {"at rest: the file address", {}, "https://cdn.example/v.mp4", true},
        {"started: the run's address", run_at("https://cdn1.example/a.mp4"), "https://cdn1.example/a.mp4",
         true},
        {"moved on", run_at("https://cdn2.example/b.mp4"), "https://cdn2.example/b.mp4", true},
        {"no address in the snapshot: the file address", run_at(std::nullopt), "https://cdn.example/v.mp4",
         true},
        {"back at its own address: the text stays, following stops",
         run_at("https://video.example/watch?v=1"), "https://cdn.example/v.mp4", false},
    };
    PropertiesForm form = properties_form_of(video, std::nullopt, steps[0].run);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        follow_live_address(form, video, step.run);
        EXPECT_EQ(form.address, step.shown);
        EXPECT_EQ(form.address_derived, step.follows);
    }
    // A download without a video part keeps what the user typed, running or not.
    model::Item plain = item_at("https://downloads.example/a.iso");
    PropertiesForm typed = properties_form_of(plain, std::nullopt);
    typed.address = "https://mirror.example/a.iso";
    // The run has an address to offer, but this form's address was not derived, so the typed
    // mirror must survive the call.
    follow_live_address(typed, plain, run_at("https://cdn.example/other"));
    EXPECT_EQ(typed.address, "https://mirror.example/a.iso");
    EXPECT_FALSE(typed.address_derived);
}

// The state that apply_properties works on, kept in one place so a test can look at it afterwards.
// The callbacks made by context() capture this object, so the context must not outlive it.
struct Applied {
    ListState list;
    std::map<std::uint64_t, ItemMemory> memory;
    platform::FakeClock clock;
    engine::PathTables paths;
    // Moves are only recorded here, not carried out, so the tests check the chosen target and not
    // a moved file.
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> moves;
    std::vector<std::pair<std::filesystem::path, std::string>> rewrites;  // handed to the side file writer
    PropertiesContext context() {
        return {list,
                memory,
                clock,
                paths,
                [this](std::uint64_t id, std::filesystem::path target) {
                    moves.emplace_back(id, std::move(target));
                },
                [this](const std::filesystem::path& save_path, std::string url) {
                    // The address is noted first and the side file then rewritten on the spot, so
                    // a test can read it as soon as apply_properties returns.
                    rewrites.emplace_back(save_path, url);
                    update_resume_address(save_path, url);
                }};
    }
    // Each test puts a single download on the list, so the front one is the one meant; on an empty
    // list this call would be undefined.
    const model::Item& item() { return list.items().front(); }
    // Leaves out the times, so that whole logs can be compared by their texts.
    std::vector<std::string> log() {
        std::vector<std::string> out;
        for (const auto& [when, text] : item().log) out.push_back(text);
        return out;
    }
};

TEST(ApplyProperties, OnlyANewDescriptionLogsNothingAndMarksTheList) {
    Applied a;
    a.list.add_item(item_at("https://old.example/a.zip"));
    // Read after the item is added, so a higher number later can only come from applying the
    // record.
    const std::uint64_t before = a.list.list_revision();
    PropertiesChange change;
    change.id = 7;
    change.description = "notes";
    apply_properties(a.context(), change);
    EXPECT_EQ(a.item().description, "notes");
    EXPECT_TRUE(a.log().empty());
    EXPECT_GT(a.list.list_revision(), before);
    EXPECT_TRUE(a.moves.empty());
}

TEST(ApplyProperties, EachChangeIsAppliedAndLoggedWithoutThePassword) {
    const kzo::testing::TempDir dir("props");
    Applied a;
    model::Item item = item_at("https://old.example/a.zip");
    // A real folder is needed, because the side file is written to disk and read back below.
    item.dest = dir.path() / "a.zip";
    item.status = model::DownloadStatus::Error;
    item.error = "404";
    item.waits_for_address = true;
    a.list.add_item(item);
    engine::ResumeState resume;
    resume.url = "https://old.example/a.zip";
    // The final address belongs to the old one. Left in the side file beside a new url it would
    // still name the old host, so the rewrite has to drop it.
    resume.final_url = "https://cdn.old.example/a.zip";
    ASSERT_TRUE(engine::save_resume_state(resume, engine::resume_file_path(item.dest)));
    PropertiesChange change;
    change.id = 7;
    change.sign_in = Login{"user", "hunter2"};
    change.referer = "https://page.example/";
    change.direct = DirectChoice::Directly;
    change.request = model::OwnRequest{};
    change.request->headers = {{"X-Test", "1"}};
    change.address = net::Url::parse("https://new.example/b.zip");
    apply_properties(a.context(), change);
    // The login goes into the memory kept by id, not into the list's item; the referer below is
    // found both in the item and in the list's live side.
    EXPECT_EQ(a.memory[7].login, (std::optional<Login>(Login{"user", "hunter2"})));
    EXPECT_EQ(a.item().referer, std::optional<std::string>("https://page.example/"));
    EXPECT_EQ(a.list.live_side.of(7).referer, std::optional<std::string>("https://page.example/"));
    EXPECT_TRUE(a.item().direct);
    EXPECT_EQ(a.item().own.headers, change.request->headers);
    EXPECT_EQ(a.item().url, "https://new.example/b.zip");
    // A new address takes the download out of Error: the status becomes Stopped, and the error
    // text and the wait go with it.
    EXPECT_EQ(a.item().status, model::DownloadStatus::Stopped);
    EXPECT_EQ(a.item().error, std::nullopt);
    EXPECT_FALSE(a.item().waits_for_address);
    // The three lines come in this order whatever order the record was filled in. Login and
    // referer changed as well but leave no line, and the address is logged by its host alone.
    EXPECT_EQ(a.log(), (std::vector<std::string>{"Set to download directly, not through the debrid account",
                                                 "Connection settings changed",
                                                 "Address changed to \xE2\x81\xA6new.example\xE2\x81\xA9"}));
    for (const std::string& line : a.log()) EXPECT_EQ(line.find("hunter2"), std::string::npos);
    const auto side = engine::read_resume_state(engine::resume_file_path(item.dest));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->url, "https://new.example/b.zip");
    EXPECT_EQ(side->final_url, std::nullopt);
    // No login in the next record: the one held goes.
    PropertiesChange cleared;
    cleared.id = 7;
    apply_properties(a.context(), cleared);
    EXPECT_EQ(a.memory[7].login, std::nullopt);
    // The referer was left out of the second record too, and absence means cleared here, not
    // unchanged.
    EXPECT_EQ(a.item().referer, std::nullopt);
}

TEST(ApplyProperties, AFolderMovesTheFileOnlyWhenItIsAnotherOne) {
    const kzo::testing::TempDir dir("props");
    const std::filesystem::path here = dir.path() / "here", there = dir.path() / "there";
    std::filesystem::create_directories(here);
    std::filesystem::create_directories(there);
    // The name is already taken in the target folder, which forces the move to choose another one.
    std::ofstream(there / "a.zip") << "taken";
    Applied a;
    model::Item item = item_at("https://old.example/a.zip");
    item.dest = here / "a.zip";
    a.list.add_item(item);
    PropertiesChange change;
    change.id = 7;
    // Joining an empty name adds a trailing separator, so this path is spelled differently from
    // the file's folder but names the same one. A plain comparison of the text would order a
    // needless move.
    change.folder = here / "";
    apply_properties(a.context(), change);
    EXPECT_TRUE(a.moves.empty()) << "the folder the file is in already";
    change.folder = there;
    apply_properties(a.context(), change);
    ASSERT_EQ(a.moves.size(), 1u);
    EXPECT_EQ(a.moves[0].first, 7u);
    EXPECT_EQ(a.moves[0].second, there / "a (1).zip") << "a free name beside the file of that name";
}

TEST(ApplyProperties, ARecordForADownloadThatIsGoneChangesNothing) {
    Applied a;
    a.list.add_item(item_at("https://old.example/a.zip"));
    const std::uint64_t before = a.list.list_revision();
    PropertiesChange change;
    change.id = 99;
    change.description = "lost";
    change.sign_in = Login{"u", "p"};
    apply_properties(a.context(), change);
    EXPECT_EQ(a.list.list_revision(), before);
    // Indexing a std::map with an unknown id would add an entry, so an empty map shows that no
    // login was stored for id 99.
    EXPECT_TRUE(a.memory.empty());
    EXPECT_EQ(a.item().description, "");
}

// The side file's rewrite runs beside the deletions, never at the same time as one: a deletion that is slow
// on its file holds the rewrite back until it is over.
TEST(ApplyProperties, ARewriteWaitsWhileADeletionRuns) {
    namespace fs = std::filesystem;
    const kzo::testing::TempDir dir("rewrite-beside-delete");
    testing::CommandCore c;
    const fs::path gone = dir.path() / "gone.bin", kept = dir.path() / "kept.bin";
    c.add(1, model::DownloadStatus::Complete, "gone.bin", [&](model::Item& i) { i.dest = gone; });
    c.add(2, model::DownloadStatus::Stopped, "kept.bin", [&](model::Item& i) { i.dest = kept; });
    // The file must really exist, because the replaced removal ends by deleting it and the test
    // checks that it is gone.
    std::ofstream(gone) << "x";
    engine::ResumeState state;
    state.url = "https://old.example/kept.bin";
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(kept)));
    // Reads the file anew on each call. A side file that cannot be read yields a text equal to
    // neither address, so it fails the checks instead of dereferencing an empty optional.
    const auto side_url = [&] {
        const auto read = engine::read_resume_state(engine::resume_file_path(kept));
        return read ? read->url : std::string("(unreadable)");
    };
    // Set in the removal callback and polled by the test while that callback is still blocked, so
    // the two are on different threads and the flag has to be atomic.
    std::atomic<bool> deleting{false};
    std::promise<void> release;
    // A shared future can be waited on more than once, so the callback may run for several files;
    // after the release each wait returns at once.
    const std::shared_future<void> go = release.get_future().share();
    testing::fake_system(c.core->ports).on.remove_file =
        [&](const fs::path& path) -> std::optional<platform::IoError> {
        deleting = true;
        go.wait();
        return remove_one_file(path);
    };
    // In place before the deletion starts, so that the log lines of both jobs are caught.
    log::Capture capture;
    remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {1}, true);
    // The deletion must have reached its file before the rewrite is asked for; otherwise the
    // rewrite could run first and the test would prove nothing.
    ASSERT_TRUE(testing::eventually([&] { return deleting.load(); }));

    // The rewrite is called directly, without a change record. It has to return without waiting,
    // because the release comes later from this same thread and would otherwise not be reached.
    const CommandContext ctx = c.core->command_context();
    properties_context(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving)
        .rewrite_resume(kept, "https://new.example/kept.bin");
    // That something does not happen cannot be polled for, so a rewrite that fails to wait is
    // given 300 ms to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(side_url(), "https://old.example/kept.bin") << "the rewrite ran during the deletion";
    release.set_value();
    EXPECT_TRUE(testing::eventually([&] { return side_url() == "https://new.example/kept.bin"; }));
    EXPECT_FALSE(fs::exists(gone));
    // Each is told on its own line, the deletion's first.
    ASSERT_TRUE(testing::eventually([&] { return c.core->jobs.deleter->pending()->count() == 0; }));
    // Collected only once nothing is pending: the new address can be on disk before its job has
    // logged the time it took.
    std::vector<std::string> lines;
    for (const log::Capture::Record& r : capture.records())
        if (r.target == "kzo_app::deleter" && r.level == log::Level::Info) lines.push_back(r.message);
    // Asserted, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u) << capture.text();
    // The duration varies from run to run, so it is matched as digits; regex_match must cover the
    // whole line, which fixes the rest of the wording.
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("delete: 1 deleted download\\(s\\)' files took [0-9]+ ms, beside the window")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("rewrite: a download's own file took [0-9]+ ms, beside the window")))
        << lines[1];
}

}  // namespace
}  // namespace kzo::app
