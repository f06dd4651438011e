/*
 * Tests drive start_download against a real core and check what a start leaves behind: the task in
 * jobs.tasks, the item's status, log and error, and the start state kept in commands.starting.
 * Most tests add an item with add_to_list, adjust it or the settings, start it by id and inspect
 * that shared state. Where bytes matter, a local nginx or test server delivers a known pattern,
 * wait_for_run_end waits for the run, and the file is compared. The SpeedShares tests skip the
 * start and place held runs straight into the task table, so the split of the shared speed cap can
 * be computed exactly.
 */
#include "app/core/commands/start_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/commands/zip_start.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/request/running.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/file_attributes.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::app {
namespace {

using namespace core_names;

// Builds the same bytes for the same n on each call. The i / 251 term keeps the pattern from
// repeating every 256 bytes: index 0 gives 0, but index 256 gives (33536 + 1) & 0xff = 1. A block
// written 256 bytes off therefore shows up in a comparison. The whole pattern repeats after 251 *
// 256 = 64256 bytes.
std::string pattern_bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return out;
}

// A file that cannot be read becomes a marker text, so a comparison with the expected body fails
// with a message that tells why, and no empty result is dereferenced.
std::string read_all(const fs::path& p) {
    auto text = platform::read_file(p);
    return text.value_or("<unreadable>");
}

// Sets the address and the destination and leaves the rest of NewDownload at its defaults; tests
// that need a browser request fill d.request afterwards.
NewDownload download(std::string url, fs::path dest) {
    NewDownload d;
    d.url = std::move(url);
    d.dest = std::move(dest);
    return d;
}

// A run that never ends until told, for the share tests.
class HeldRun final : public OtherRun {
  public:
    void stop() override {}
    // Stays false even after stop(), so the number of runs that divide the cap holds still for the
    // whole test.
    bool ended() const override { return false; }
};

// The id must have a task, since at() throws otherwise, and that task must hold an engine
// download, which is dereferenced unchecked. Zip picks keep their run in `other` and cannot be
// read this way.
engine::Snapshot snapshot_of(const JobState& jobs, std::uint64_t id) {
    return engine::download_snapshot(*jobs.tasks.at(id).download);
}

using StartDownload = testing::CoreWithDownloads;

// Follows one download through its whole life: added, started, started again while running,
// finished. The state is checked after each step, because later steps add to the same log and
// window list.
TEST_F(StartDownload, AnAddedDownloadRunsToCompletionByteForByte) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // 716817 bytes: the odd 17 make the last block a partial one, so a tail that is cut off or
    // padded would change the comparison at the end.
    const std::string body = pattern_bytes(700 * 1024 + 17);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "file.bin", body));

    ipc::IpcRequest request;
    request.url = nginx->url("/file.bin");
    request.referer = "http://127.0.0.1/page";
    NewDownload d = download(nginx->url("/file.bin"), downloads / "file.bin");
    d.request = request;
    // Taken before the add, so that the check below proves the add itself moved the list revision.
    const std::uint64_t revision = core->list_revision();
    const std::uint64_t id =
        add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
    EXPECT_NE(core->list_revision(), revision);
    ASSERT_EQ(core->find_item(id)->log.size(), 1u);
    EXPECT_EQ(core->find_item(id)->log[0].second, "Added from the browser");

    // Marks the id as stopped by hand beforehand; without this, the later check that the start
    // clears the mark would pass without proving anything.
    core->commands.starting.stopped_ids.insert(id);
    change_settings(*core, [&](model::Settings& s) { s.show_progress = true; });
    start_download(core->command_context().starter(), id, true);
    ASSERT_TRUE(core->jobs.tasks.contains(id));
    // A reference rather than a copy, so the checks after the second start see the item as it is
    // then.
    const model::Item& item = *core->find_item(id);
    EXPECT_EQ(item.status, model::DownloadStatus::Downloading);
    EXPECT_TRUE(item.last_try.has_value());
    EXPECT_EQ(item.log.back().second, "Started");
    EXPECT_FALSE(core->commands.starting.stopped_ids.contains(id));
    ASSERT_EQ(core->commands.starting.progress_windows.size(), 1u);
    EXPECT_EQ(core->commands.starting.progress_windows[0].id, id);

    // A second start of a running download does nothing.
    start_download(core->command_context().starter(), id, true);
    // The two lines are "Added from the browser" and "Started". A second start that got through
    // would have added a third line or a second window.
    EXPECT_EQ(item.log.size(), 2u);
    EXPECT_EQ(core->commands.starting.progress_windows.size(), 1u);

    // The helper gives the failure text, or nothing when the run ended well, which is why success
    // is asserted as false here and in the other tests.
    const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), id);
    ASSERT_FALSE(failed) << *failed;
    // The task is still in the table after its run has ended; the snapshot relies on that, as at()
    // would throw for an erased id.
    EXPECT_EQ(snapshot_of(core->jobs, id).bytes_done, body.size());
    EXPECT_EQ(read_all(downloads / "file.bin"), body);
}

// "Mark downloaded files as coming from the internet" as it was when the download started: a change while
// it runs (its request held by the server) leaves it as it began.
TEST_F(StartDownload, AFinishedFileCarriesItsOriginOnlyWhenMarkingWasOnAtItsStart) {
    // The marks are stored as user extended attributes. On a file system that refuses them the
    // marked cases could not pass, so the test is skipped instead of failing.
    if (!kzo::testing::takes_user_attributes(downloads))
        GTEST_SKIP() << "no user attributes on " << downloads << ": the origin marks cannot be seen";
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // In the four rows `marked` equals `at_start` whatever `while_running` says. The two rows
    // where the setting flips during the run are the ones that tell a value taken at the start
    // from one read at the end.
    struct Case {
        bool at_start;
        bool while_running;
        bool marked;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, false, false}, Case{true, false, true},
                          Case{false, true, false}}) {
        // Each pass adds a download, so the next id gives a path not used before. Hit counts, held
        // routes and files of one pass cannot mix with those of another.
        const std::string path = "/f" + std::to_string(core->next_id()) + ".bin";
        SCOPED_TRACE(path);
        (*server)->route(path, kzo::testing::reply(pattern_bytes(40000)));
        (*server)->hold(path);
        change_settings(*core, [&](model::Settings& s) { s.mark_downloads = c.at_start; });
        const std::string url = (*server)->url(path);
        ipc::IpcRequest request;
        request.url = url;
        request.referer = "http://127.0.0.1/page";
        NewDownload d = download(url, downloads / path.substr(1));
        d.request = request;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        start_download(core->command_context().starter(), id, false);
        // A hit proves that the run has sent its request, and the held route keeps it from
        // finishing. The setting therefore changes in the middle of the run, not before it or
        // after it.
        ASSERT_TRUE(eventually([&] { return (*server)->hits(path) > 0; }));
        change_settings(*core, [&](model::Settings& s) { s.mark_downloads = c.while_running; });
        (*server)->release(path);
        const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), id);
        ASSERT_FALSE(failed) << *failed;
        const fs::path file = downloads / path.substr(1);
        ASSERT_EQ(read_all(file), pattern_bytes(40000));
        // An unmarked file must lack the attribute altogether: nullopt is expected, not an empty
        // value.
        EXPECT_EQ(kzo::testing::file_attribute(file, "user.xdg.origin.url"),
                  c.marked ? std::optional<std::string>(url) : std::nullopt);
        EXPECT_EQ(kzo::testing::file_attribute(file, "user.xdg.referrer.url"),
                  c.marked ? std::optional<std::string>("http://127.0.0.1/page") : std::nullopt);
    }
}

// Three reasons for a start to do nothing: the item is complete, it has move_from set because its
// file is being moved, or its id (999) is not on the list. None of them may create a task.
TEST_F(StartDownload, ACompletePlainDownloadOrOneBeingMovedDoesNotStart) {
    const std::uint64_t done = add_to_list(core->command_context().store, core->command_context().settings,
                                           download("http://127.0.0.1:9/a", downloads / "a"));
    core->set_status(done, model::DownloadStatus::Complete, "");
    const std::uint64_t moving = add_to_list(core->command_context().store, core->command_context().settings,
                                             download("http://127.0.0.1:9/b", downloads / "b"));
    core->edit(moving, [&](model::Item& held) { held.move_from = downloads / "old"; });
    start_download(core->command_context().starter(), done, false);
    start_download(core->command_context().starter(), moving, false);
    start_download(core->command_context().starter(), 999, false);
    EXPECT_TRUE(core->jobs.tasks.empty());
    // Just the line written when it was added: the refused start leaves no trace in the log.
    EXPECT_EQ(core->find_item(done)->log.size(), 1u);
    EXPECT_EQ(core->find_item(moving)->status, model::DownloadStatus::Queued);
}

TEST_F(StartDownload, TheSecondDownloadOnOneDestinationWaitsForAFreeName) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "same.bin", pattern_bytes(4096)));
    // The fake records the request and gives no answer, so the start stays parked until the test
    // plays the answer itself further down.
    std::vector<std::uint64_t> looked_up;
    testing::fake_places(core->ports).on.start_place_lookup = [&](std::uint64_t id) {
        looked_up.push_back(id);
    };

    const std::uint64_t first = add_to_list(core->command_context().store, core->command_context().settings,
                                            download(nginx->url("/same.bin"), downloads / "same.bin"));
    // The name differs from the first one in letter case alone and still counts as the same
    // destination.
    const std::uint64_t second = add_to_list(core->command_context().store, core->command_context().settings,
                                             download(nginx->url("/same.bin"), downloads / "SAME.bin"));
    // The first download has not been started at this point. Another list item with the same
    // destination is enough to hold this start back and ask for a lookup.
    start_download(core->command_context().starter(), second, true);
    EXPECT_FALSE(core->jobs.tasks.contains(second));
    EXPECT_EQ(looked_up, (std::vector<std::uint64_t>{second}));
    // pending_starts keeps the show-progress flag of the parked start. The later request with
    // false overwrites this true, so the last caller's wish is the one remembered.
    EXPECT_EQ(core->commands.starting.pending_starts.at(second), true);
    // Asked again while the lookup runs: no second lookup.
    start_download(core->command_context().starter(), second, false);
    EXPECT_EQ(looked_up.size(), 1u);
    EXPECT_EQ(core->commands.starting.pending_starts.at(second), false);
    EXPECT_EQ(core->find_item(second)->status, model::DownloadStatus::Queued);

    // The lookup's answer: a free name, then the start goes through.
    core->edit(second, [&](model::Item& held) { held.dest = downloads / "same (1).bin"; });
    // place_known tells the next start that the lookup has been answered. The start uses the mark
    // up, as checked below, so it covers a single start.
    core->commands.starting.place_known.insert(second);
    start_download(core->command_context().starter(), second, false);
    EXPECT_TRUE(core->jobs.tasks.contains(second));
    EXPECT_FALSE(core->commands.starting.place_known.contains(second));

    // One that already wrote bytes starts at once on a shared destination.
    core->edit(first, [&](model::Item& held) { held.downloaded = 100; });
    start_download(core->command_context().starter(), first, false);
    EXPECT_TRUE(core->jobs.tasks.contains(first));
    // With 100 bytes already counted the log line reads "Resumed"; a start from zero bytes writes
    // "Started".
    EXPECT_EQ(core->find_item(first)->log.back().second, "Resumed");
}

// No lookup handler is set on the fake here, so the start itself has to find the free name, and it
// does so at once instead of parking the download.
TEST_F(StartDownload, WithoutAPlaceLookupTheSecondTakesAFreeNameBesideTheRunningOne) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions slow;
    // The body is twice the rate limit, which keeps the first run busy while the second one
    // starts. If the first had already ended, the second would no longer meet a running download.
    slow.rate_limit = 64 * 1024;
    auto nginx = kzo::testing::NginxServer::start(slow);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = pattern_bytes(128 * 1024);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "same.bin", body));
    const std::uint64_t first = add_to_list(core->command_context().store, core->command_context().settings,
                                            download(nginx->url("/same.bin"), downloads / "same.bin"));
    const std::uint64_t second = add_to_list(core->command_context().store, core->command_context().settings,
                                             download(nginx->url("/same.bin"), downloads / "same.bin"));
    start_download(core->command_context().starter(), first, false);
    ASSERT_TRUE(core->jobs.tasks.contains(first));
    start_download(core->command_context().starter(), second, false);
    ASSERT_TRUE(core->jobs.tasks.contains(second));
    // The destination and the shown file name must change together, while the running download
    // keeps its own name.
    EXPECT_EQ(core->find_item(second)->dest, downloads / "same (1).bin");
    EXPECT_EQ(core->find_item(second)->file_name, "same (1).bin");
    EXPECT_EQ(core->find_item(first)->dest, downloads / "same.bin");
    // Both runs must have ended before the files are read, or a half-written file would be
    // compared.
    for (std::uint64_t id : {first, second}) {
        const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), id);
        ASSERT_FALSE(failed) << id << ": " << *failed;
    }
    EXPECT_EQ(read_all(downloads / "same.bin"), body);
    EXPECT_EQ(read_all(downloads / "same (1).bin"), body);
}

// A name asked for numbering that differs from a running download's only in letter case is the same name:
// it takes the next free one, and both files land whole.
TEST_F(StartDownload, ANumberedNameBesideARunningOneInAnotherLetterCaseIsNumbered) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions slow;
    slow.rate_limit = 64 * 1024;
    auto nginx = kzo::testing::NginxServer::start(slow);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = pattern_bytes(128 * 1024);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "f.bin", body));
    // The number goes before the extension, and the spelling asked for is kept: "Q.BIN" beside a
    // running "q.bin" lands as "Q (1).BIN", not as "q (1).bin".
    struct Case {
        const char* running;
        const char* started;
        const char* lands_as;
    };
    const Case cases[] = {
        {"q.bin", "Q.BIN", "Q (1).BIN"},
        {"Case.bin", "case.BIN", "case (1).BIN"},
        {"rep.PDF", "Rep.pdf", "Rep (1).pdf"},
    };
    // Ids are collected and waited for after the loop, so the slow transfers of all three cases
    // overlap instead of adding up.
    std::vector<std::uint64_t> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.started);
        // One folder per case, named after its running file, so that the directory listing at the
        // end contains the files of that case alone.
        const fs::path folder = downloads / c.running;
        fs::create_directories(folder);
        const std::uint64_t first =
            add_to_list(core->command_context().store, core->command_context().settings,
                        download(nginx->url("/f.bin"), folder / c.running));
        const std::uint64_t second =
            add_to_list(core->command_context().store, core->command_context().settings,
                        download(nginx->url("/f.bin"), folder / c.started));
        // Asks for a numbered name at the start, the path this test is about; the other download
        // of the pair keeps the name it was given.
        core->edit(second, [](model::Item& held) { held.number_at_start = true; });
        start_download(core->command_context().starter(), first, false);
        ASSERT_TRUE(core->jobs.tasks.contains(first));
        start_download(core->command_context().starter(), second, false);
        ASSERT_TRUE(core->jobs.tasks.contains(second));
        EXPECT_EQ(core->find_item(second)->file_name, c.lands_as);
        runs.insert(runs.end(), {first, second});
    }
    for (std::uint64_t id : runs) {
        const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), id);
        ASSERT_FALSE(failed) << id << ": " << *failed;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.started);
        const fs::path folder = downloads / c.running;
        // The exact set of names is compared, so a leftover temporary file or an extra numbered
        // file fails the test as surely as a missing one.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{c.running, c.lands_as}));
        EXPECT_EQ(read_all(folder / c.running), body);
        EXPECT_EQ(read_all(folder / c.lands_as), body);
    }
}

// Beside a running download of the same name, what stands at the next numbered name decides: a file or a
// folder takes it; a link that leads nowhere, or to itself, does not, and the download then replaces the
// link with its file instead of writing where the link points.
TEST_F(StartDownload, ALinkLeadingNowhereDoesNotTakeTheNextNameAndIsReplaced) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string body = pattern_bytes(40000);
    enum class There { Nothing, File, Folder, LinkToNothing, LinkToItself };
    // `name` is the ending expected after the stem. In the second case the stem is "same1": a file
    // at "same1 (1).bin" pushes the download on to "same1 (2).bin". In the fourth, a dead link at
    // "same3 (1).bin" is replaced and that name is used.
    struct Case {
        const char* what;
        There there;
        const char* name;
    };
    const Case cases[] = {
        {"nothing", There::Nothing, " (1).bin"},
        {"a file", There::File, " (2).bin"},
        {"a folder", There::Folder, " (2).bin"},
        {"a link to nothing", There::LinkToNothing, " (1).bin"},
        {"a loop of links", There::LinkToItself, " (1).bin"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own stem, so files and links left by one case cannot
        // take a name in the next.
        const std::string stem = "same" + std::to_string(n++);
        const fs::path next = downloads / (stem + " (1).bin");
        // The target of the dead link. It is never created here, so if it exists at the end, the
        // download wrote through the link.
        const fs::path nowhere = downloads / (stem + "-nowhere");
        if (c.there == There::File) {
            ASSERT_TRUE(platform::write_text_file(next, "theirs"));
        }
        if (c.there == There::Folder) fs::create_directory(next);
        if (c.there == There::LinkToNothing) fs::create_symlink(nowhere, next);
        // The target is the link's own bare file name, resolved in the same folder, so following
        // it comes back to itself and never reaches a file.
        if (c.there == There::LinkToItself) fs::create_symlink(next.filename(), next);
        // Two addresses for the same body: the held one keeps the first download running for as
        // long as needed, and the other lets the second run to its end beside it.
        const std::string held = "/" + stem + "/held.bin";
        const std::string other = "/" + stem + "/other.bin";
        (*server)->route(held, kzo::testing::reply(body));
        (*server)->route(other, kzo::testing::reply(body));
        (*server)->hold(held);
        const std::uint64_t first =
            add_to_list(core->command_context().store, core->command_context().settings,
                        download((*server)->url(held), downloads / (stem + ".bin")));
        const std::uint64_t second =
            add_to_list(core->command_context().store, core->command_context().settings,
                        download((*server)->url(other), downloads / (stem + ".bin")));
        start_download(core->command_context().starter(), first, false);
        // Waits until the first run is really under way, so that its name is taken by a running
        // download when the second start looks for one.
        ASSERT_TRUE(eventually([&] { return (*server)->hits(held) > 0; }));
        start_download(core->command_context().starter(), second, false);
        const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), second);
        ASSERT_FALSE(failed) << *failed;
        const fs::path got = downloads / (stem + c.name);
        EXPECT_EQ(core->find_item(second)->dest, got);
        // symlink_status does not follow links, so a link left in place would be reported as a
        // symlink. A plain status call would look through it and could hide that.
        EXPECT_EQ(fs::symlink_status(got).type(), fs::file_type::regular);
        // Compared inside EXPECT_TRUE so that a failure prints the path and not 40000 bytes of
        // pattern.
        EXPECT_TRUE(read_all(got) == body) << got;
        if (c.there == There::File) {
            EXPECT_EQ(read_all(next), "theirs");
        }
        if (c.there == There::Folder) {
            EXPECT_TRUE(fs::is_directory(next));
        }
        // Checked without following links, so even a new dead link at this path would count as
        // something having been created.
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        (*server)->release(held);
        const std::optional<std::string> first_failed = testing::wait_for_run_end(core->store(), first);
        ASSERT_FALSE(first_failed) << *first_failed;
        EXPECT_EQ(read_all(downloads / (stem + ".bin")), body);
    }
}

// The start fails before any run exists: no task is made, yet the item must show Error with the
// reason, carry the time of the try and move the list revision.
TEST_F(StartDownload, ARefusedBrowserProxyPutsItsTextOnTheItem) {
    change_settings(*core, [&](model::Settings& s) { s.proxy_from_browser = true; });
    NewDownload d = download("http://127.0.0.1:9/x.bin", downloads / "x.bin");
    // Together with the setting above this is the refused combination: the browser's proxy is to
    // be used, but it wants a login.
    d.request.proxy_login = true;
    const std::uint64_t id =
        add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
    const std::uint64_t revision = core->list_revision();
    start_download(core->command_context().starter(), id, false);
    const model::Item& item = *core->find_item(id);
    EXPECT_FALSE(core->jobs.tasks.contains(id));
    EXPECT_EQ(item.status, model::DownloadStatus::Error);
    ASSERT_TRUE(item.error);
    // Searches for the sentence inside the error, so text around it does not matter.
    EXPECT_NE(item.error->find("the browser's proxy (a VPN or proxy extension) asks for a login"),
              std::string::npos);
    EXPECT_TRUE(item.last_try);
    EXPECT_NE(core->list_revision(), revision);
}

// Run once as a plain download and once as a zip pick, since both kinds of start have to read the
// address and must report a bad one in the same way.
TEST_F(StartDownload, AnAddressThatDoesNotReadFailsTheStartWithItsReason) {
    for (bool zip : {false, true}) {
        const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                             download("no address", downloads / "bad"));
        if (zip)
            core->edit(id, [&](model::Item& held) {
                held.zip = model::ZipPick{{"a.txt"}, {}, std::nullopt};
            });
        start_download(core->command_context().starter(), id, false);
        EXPECT_FALSE(core->jobs.tasks.contains(id)) << zip;
        EXPECT_EQ(core->find_item(id)->status, model::DownloadStatus::Error) << zip;
        // value_or turns a missing error into an empty text, so the check fails cleanly instead of
        // dereferencing nothing.
        EXPECT_NE(core->find_item(id)->error.value_or("").find("not a download address: "), std::string::npos)
            << zip;
    }
}

// Two starts while the limit is reached leave a single entry in limit_waiting, although each of
// them writes its line to the log.
TEST_F(StartDownload, TheDownloadLimitHoldsTheStartBackOnce) {
    change_settings(*core, [&](model::Settings& s) { s.limits_on = true; });
    core->commands.starting.limit_reached = true;
    const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                         download("http://127.0.0.1:9/x", downloads / "x"));
    start_download(core->command_context().starter(), id, false);
    start_download(core->command_context().starter(), id, false);
    EXPECT_TRUE(core->jobs.tasks.empty());
    EXPECT_EQ(core->commands.starting.limit_waiting, (std::vector<std::uint64_t>{id}));
    const auto& log = core->find_item(id)->log;
    // One line from the add and one waiting line from each of the two starts.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].second, log[2].second);
    EXPECT_EQ(log[1].second, limit_waiting_line());
}

// The spec set on an item decides where its start goes: video and gallery to the helper port,
// torrent to the torrent port. The fakes merely record the call, so the order of names proves both
// the routing and that each was called once.
TEST_F(StartDownload, KindsOfOtherComponentsGoToTheirSeams) {
    std::vector<std::string> started;
    testing::FakeHelperRunPort& helpers = testing::fake_helpers(core->ports);
    helpers.on.start_video = [&](std::uint64_t, bool) { started.push_back("video"); };
    testing::fake_torrents(core->ports).on.start_torrent = [&](std::uint64_t, bool) {
        started.push_back("torrent");
    };
    helpers.on.start_gallery = [&](std::uint64_t, bool) { started.push_back("gallery"); };
    const std::uint64_t v = add_to_list(core->command_context().store, core->command_context().settings,
                                        download("https://v.test/w", downloads / "v.mp4"));
    core->edit(v, [&](model::Item& held) { held.video = model::VideoSpec{}; });
    const std::uint64_t t = add_to_list(core->command_context().store, core->command_context().settings,
                                        download("magnet:?xt=urn:btih:aa", downloads / "t"));
    core->edit(t, [&](model::Item& held) { held.torrent = model::TorrentSpec{}; });
    const std::uint64_t g = add_to_list(core->command_context().store, core->command_context().settings,
                                        download("https://g.test/", downloads / "g"));
    core->edit(g, [&](model::Item& held) { held.gallery = model::GallerySpec{}; });
    core->edit(g, [&](model::Item& held) {
        held.status = model::DownloadStatus::Complete;
    });  // a gallery is fetched again
    start_download(core->command_context().starter(), v, false);
    start_download(core->command_context().starter(), t, false);
    start_download(core->command_context().starter(), g, false);
    EXPECT_EQ(started, (std::vector<std::string>{"video", "torrent", "gallery"}));
    // These kinds are handed over whole; start_download itself puts no task in the table for them.
    EXPECT_TRUE(core->jobs.tasks.empty());
}

// Picks two of three entries and checks that their folders are recreated below the destination,
// that the third is left out, and that the run reports the two files it wrote.
TEST_F(StartDownload, PicksOfARemoteZipAreWrittenIntoTheFolder) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const fs::path src = f.dir.path() / "src";
    fs::create_directories(src / "docs");
    const std::string readme = "read me\n";
    // A large entry of 300000 bytes beside one of 8 bytes, so a long and a very short entry are
    // both unpacked.
    const std::string data = pattern_bytes(300000);
    ASSERT_TRUE(platform::write_text_file(src / "docs" / "readme.txt", readme));
    ASSERT_TRUE(platform::write_text_file(src / "data.bin", data));
    ASSERT_TRUE(platform::write_text_file(src / "skip.txt", "not picked"));
    // The tool runs inside src, so entries are stored with relative names such as
    // "docs/readme.txt", the very names the pick below must match.
    const auto made = kzo::testing::run_tool(
        "/usr/bin/zip", {"-q", "-r", (nginx->root() / "pack.zip").string(), "docs", "data.bin", "skip.txt"},
        src);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const fs::path out = downloads / "pack";
    const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                         download(nginx->url("/pack.zip"), out));
    const model::Item& item = *core->find_item(id);
    core->edit(item.id, [&](model::Item& held) {
        held.zip = model::ZipPick{{"docs/readme.txt", "data.bin"}, {}, std::nullopt};
        // An error left from an earlier try; the start has to clear it, as checked once the task
        // exists.
        held.error = "earlier";
    });
    start_download(core->command_context().starter(), id, false);
    ASSERT_TRUE(core->jobs.tasks.contains(id));
    EXPECT_EQ(item.status, model::DownloadStatus::Downloading);
    EXPECT_FALSE(item.error);
    EXPECT_EQ(item.log.back().second, "Started");
    const std::optional<std::string> failed = testing::wait_for_run_end(core->store(), id);
    ASSERT_FALSE(failed) << *failed;
    EXPECT_EQ(read_all(out / "docs" / "readme.txt"), readme);
    EXPECT_EQ(read_all(out / "data.bin"), data);
    EXPECT_FALSE(fs::exists(out / "skip.txt"));
    // The run object outlives the transfer in the task table. The cast both checks that a zip pick
    // was started as a ZipRun and gives access to the list of files written.
    auto* run = dynamic_cast<ZipRun*>(core->jobs.tasks.at(id).other.get());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->written().size(), 2u);
}

// A plain file named "docs" stands where the entry needs a folder. The run has to fail and name
// the entry, leaving the user's file as it was.
TEST_F(StartDownload, AZipEntryBehindAFileOfItsFolderNameIsRefused) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const fs::path src = f.dir.path() / "src";
    fs::create_directories(src / "docs");
    ASSERT_TRUE(platform::write_text_file(src / "docs" / "readme.txt", "x"));
    const auto made =
        kzo::testing::run_tool("/usr/bin/zip", {"-q", "-r", (nginx->root() / "p.zip").string(), "docs"}, src);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const fs::path out = downloads / "p";
    fs::create_directories(out);
    ASSERT_TRUE(platform::write_text_file(out / "docs", "in the way"));
    const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                         download(nginx->url("/p.zip"), out));
    core->edit(id, [&](model::Item& held) {
        held.zip = model::ZipPick{{"docs/readme.txt"}, {}, std::nullopt};
    });
    start_download(core->command_context().starter(), id, false);
    // The start itself succeeds; the obstacle is met later, when the entry is written, so the
    // failure arrives as the result of the run.
    ASSERT_TRUE(core->jobs.tasks.contains(id));
    // The engine puts its "disk: " before the writer's text.
    EXPECT_EQ(testing::wait_for_run_end(core->store(), id), "disk: docs/readme.txt: a file is in the way");
    EXPECT_EQ(read_all(out / "docs"), "in the way");
    auto* run = dynamic_cast<ZipRun*>(core->jobs.tasks.at(id).other.get());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->snapshot().state, engine::RunState::Failed);
    EXPECT_TRUE(run->written().empty());
}

// number_at_start means a new file under a free name, so bytes counted for the old one no longer
// apply: 500 must become 0 and the log must say "Started", not "Resumed".
TEST_F(StartDownload, ANumberedDownloadStartsFromNothing) {
    // Nothing listens on the discard port: the run fails later; only the start is looked at.
    const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                         download("http://127.0.0.1:9/n.bin", downloads / "n.bin"));
    const model::Item& item = *core->find_item(id);
    core->edit(item.id, [&](model::Item& held) {
        held.number_at_start = true;
        held.downloaded = 500;
        held.status = model::DownloadStatus::Stopped;
    });
    start_download(core->command_context().starter(), id, false);
    ASSERT_TRUE(core->jobs.tasks.contains(id));
    EXPECT_EQ(item.downloaded, 0u);
    EXPECT_EQ(item.log.back().second, "Started");
}

// A window opens when both the caller and the setting want it. The minimized setting changes how
// it opens, not whether it does.
TEST_F(StartDownload, TheProgressWindowOpensOnlyWhenAskedAndAllowed) {
    struct Case {
        bool show;
        bool setting;
        bool minimized;
        bool opens;
    };
    for (const Case& c : {Case{false, true, false, false}, Case{true, false, false, false},
                          Case{true, true, false, true}, Case{true, true, true, true}}) {
        change_settings(*core, [&](model::Settings& s) {
            s.show_progress = c.setting;
            s.show_progress_minimized = c.minimized;
        });
        // A new name for each pass; a repeated destination would bring the search for a free name
        // into a test that is about windows.
        const std::uint64_t id = add_to_list(
            core->command_context().store, core->command_context().settings,
            download("http://127.0.0.1:9/w", downloads / ("w" + std::to_string(core->next_id()))));
        start_download(core->command_context().starter(), id, c.show);
        ASSERT_TRUE(core->jobs.tasks.contains(id));
        const auto& windows = core->commands.starting.progress_windows;
        // Windows of earlier passes stay in the list, so the test looks for this id instead of
        // counting entries.
        EXPECT_EQ(std::ranges::find(windows, id, &ProgressWindowState::id) != windows.end(), c.opens) << id;
        EXPECT_EQ(core->commands.starting.minimized_progress.contains(id), c.opens && c.minimized) << id;
        EXPECT_EQ(core->commands.starting.show_progress_ids.contains(id), c.opens) << id;
    }
}

class SpeedShares : public StartDownload {
  protected:
    // `n` helper-program runs that take part in restarts, ids 1..n.
    void run_helpers(std::size_t n) {
        // The fake says yes for every id, so each held run is a candidate whenever runs are picked
        // for a restart.
        testing::fake_helpers(core->ports).on.takes_part_in_limit_restarts = [](std::uint64_t) {
            return true;
        };
        for (std::size_t i = 0; i < n; ++i) {
            // The ids come out as 1..n because the list is still empty. Tests that name runs by
            // number must call this before adding anything else.
            const std::uint64_t id =
                add_to_list(core->command_context().store, core->command_context().settings,
                            download("https://v.test/" + std::to_string(i), downloads / std::to_string(i)));
            // Placed in the table directly, without start_download, so no entry in run_limits
            // exists until a test writes one.
            core->jobs.tasks[id] = RunningTask{std::nullopt, std::make_shared<HeldRun>(), nullptr};
        }
    }
};

TEST_F(SpeedShares, TheSharedCapIsSplitEquallyNeverUnder1024) {
    // The second argument counts the other runs and the new one is added to it: 102400 / (3 + 1) =
    // 25600. With 200 others the division gives 509, which is raised to the floor of 1024.
    EXPECT_EQ(speed_share(102400, 3), 25600u);
    EXPECT_EQ(speed_share(102400, 200), 1024u);
    core->commands.starting.shared_cap = 102400;
    run_helpers(3);
    const std::uint64_t fourth = add_to_list(core->command_context().store, core->command_context().settings,
                                             download("https://v.test/4", downloads / "4"));
    // The fourth is not running yet and still counts itself beside the three that are, so it gets
    // a quarter of the cap.
    EXPECT_EQ(capped_limit_for(core->command_context().starter(), fourth), (LimitPair{true, 25600}));
    // The lower limit wins: the download's own 10000 is below its share of 25600.
    core->edit(fourth, [&](model::Item& held) { held.own_limit = 10000; });
    EXPECT_EQ(capped_limit_for(core->command_context().starter(), fourth), (LimitPair{true, 10000}));
    // A shared cap of 0 means no cap, not a speed of zero: the own limit stays in force, and once
    // that is removed too, the result is the empty LimitPair.
    core->commands.starting.shared_cap = 0;
    EXPECT_EQ(capped_limit_for(core->command_context().starter(), fourth), (LimitPair{true, 10000}));
    core->edit(fourth, [&](model::Item& held) { held.own_limit.reset(); });
    EXPECT_EQ(capped_limit_for(core->command_context().starter(), fourth), (LimitPair{}));
}

// The floor has priority over the cap: 201 runs at 1024 add up to 205824, twice the 102400 to be
// shared.
TEST_F(SpeedShares, ManyRunsGiveEachTheLeastShare) {
    core->commands.starting.shared_cap = 102400;
    run_helpers(200);
    const std::uint64_t next = add_to_list(core->command_context().store, core->command_context().settings,
                                           download("https://v.test/next", downloads / "next"));
    EXPECT_EQ(capped_limit_for(core->command_context().starter(), next), (LimitPair{true, 1024}));
}

TEST_F(SpeedShares, StartingOneRestartsOnlyTheRunsWhoseShareDropped) {
    core->commands.starting.shared_cap = 102400;
    run_helpers(4);
    std::vector<std::uint64_t> restarted;
    // Each call overwrites the recorded list, so what it holds is the latest batch of ids.
    testing::fake_helpers(core->ports).on.restart_runs_for_new_limits = [&](std::vector<std::uint64_t> ids) {
        restarted = ids;
    };
    // With four runs the share is 102400 / 4 = 25600. Run 1 holds 102400 / 3 = 34133, which is
    // more, so it must restart.
    core->commands.starting.run_limits[1].handed = {true, 34133};  // its share while three ran
    core->commands.starting.run_limits[2].handed = {true, 20000};  // already lower than the new share
    // 3 has no handed limit: unlimited, so any limit is new; 4 is the one that started.
    share_speed_cap(core->command_context().starter(), 4);
    EXPECT_EQ(restarted, (std::vector<std::uint64_t>{1, 3}));
    // The single-item check has to agree with the batch above: true for a run over its new share,
    // false for one already below it.
    EXPECT_TRUE(needs_new_limit(core->command_context().starter(), *core->find_item(1)));
    EXPECT_FALSE(needs_new_limit(core->command_context().starter(), *core->find_item(2)));

    // A marker value: had the next call restarted anything, even an empty list, 99 would be gone.
    restarted = {99};
    share_speed_cap(core->command_context().starter(), 77);  // not in the list: nothing
    EXPECT_EQ(restarted, (std::vector<std::uint64_t>{99}));
}

TEST_F(SpeedShares, ARegisteredRunLimitIsWhatTheRestartsCompareWith) {
    core->commands.starting.shared_cap = 102400;
    change_settings(*core, [&](model::Settings& s) {
        s.global_limit_on = true;
        s.global_limit_kb = 200;
    });
    run_helpers(3);
    // One of the three held runs, so its share is counted with two others beside it: 102400 / 3 =
    // 34133.
    const std::uint64_t id = 3;
    struct Case {
        const char* name;
        bool restart_for_limits;
        bool override_kept;
    };
    // An override survives only if the start is a restart for new limits. In the first case 4096
    // is kept and, being below 34133, is handed out. In the second it is dropped and the run gets
    // its share of 34133.
    for (const Case& c :
         {Case{"a restart for new limits", true, true}, Case{"any other start", false, false}}) {
        SCOPED_TRACE(c.name);
        core->commands.starting.limit_overrides[id] = 4096;
        // 7 belongs to another download and must still be there afterwards: registering takes its
        // own id out of the list and nothing else.
        core->commands.limit_restarts = {7};
        if (c.restart_for_limits) core->commands.limit_restarts.push_back(id);
        const LimitPair handed = register_run_limit(core->command_context().starter(), id);
        EXPECT_EQ(core->commands.limit_restarts, (std::vector<std::uint64_t>{7}));
        EXPECT_EQ(core->commands.starting.limit_overrides.contains(id), c.override_kept);
        // Lowered to its share of the cap beside the two other runs.
        EXPECT_EQ(handed, (LimitPair{true, c.override_kept ? 4096u : 34133u}));
        const RunLimit& record = core->commands.starting.run_limits.at(id);
        EXPECT_EQ(record.handed, handed);
        // The record keeps two things apart: `handed` is what the run was given, `limits` is what
        // the settings amounted to at that moment. The second is the base for detecting later
        // changes.
        EXPECT_EQ(record.limits, effective_limits(core->command_context().store, *core->settings, id));
        EXPECT_FALSE(limits_changed(core->command_context().store, *core->settings, id));
    }
    // Halving the global limit makes the current limits differ from the recorded ones, so the same
    // question that was answered with false in the loop now gives true.
    change_settings(*core, [&](model::Settings& s) { s.global_limit_kb = 100; });
    EXPECT_TRUE(limits_changed(core->command_context().store, *core->settings, id));
    // Leaving the list forgets the record.
    core->jobs.tasks.erase(id);
    (void)take_download_off_list(core->command_context().store, *core->settings, core->ports, id, false);
    EXPECT_FALSE(core->commands.starting.run_limits.contains(id));
}

// Forgetting is called twice on purpose. The first call runs the release callback and drops the
// wait; the second finds none, so the count stays at 1.
TEST_F(StartDownload, ForgettingAHelperWaitReleasesItAndStopsTheIdleDownload) {
    const std::uint64_t id = add_to_list(core->command_context().store, core->command_context().settings,
                                         download("https://v.test/w", downloads / "w"));
    int released = 0;
    // Indexing creates the wait entry; no run stands behind it, which is what makes the download
    // idle.
    core->commands.starting.helper_update_waits[id].release = [&] { ++released; };
    const std::uint64_t revision = core->list_revision();
    forget_helper_update_wait(core->command_context().store, id);
    forget_helper_update_wait(core->command_context().store, id);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(core->find_item(id)->status, model::DownloadStatus::Stopped);
    EXPECT_NE(core->list_revision(), revision);
}

// A download parked until a helper update comes stops with its queue: its wait goes and it shows Stopped,
// not Downloading with no run.
TEST_F(StartDownload, StoppingAQueueStopsAMemberThatWaitsForAHelperUpdate) {
    const Store& store = core->command_context().store;
    const std::uint64_t id =
        add_to_list(store, core->command_context().settings, download("https://v.test/p", downloads / "p"));
    store.list.append_to_queue(0, id);
    // Status Downloading without a task in the table is the parked state, so stopping the queue
    // cannot rely on finding a run to stop.
    core->set_status(id, model::DownloadStatus::Downloading, "waiting for a helper update");
    int released = 0;
    core->commands.starting.helper_update_waits[id].release = [&] { ++released; };
    stop_queue_downloads(store, 0);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(core->commands.starting.helper_update_waits.contains(id));
    EXPECT_EQ(core->find_item(id)->status, model::DownloadStatus::Stopped);
}

}  // namespace
}  // namespace kzo::app
