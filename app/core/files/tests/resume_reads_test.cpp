/*
 * Tests how saved resume states are read when the list opens: which items qualify, how the reads
 * are spread over threads, and what a result changes in its item. The pure decisions are checked
 * on plain values. The threaded part goes through start_resume_reads, whose results are received
 * from the channel it returns. Most of those tests pass in their own read function, repaint
 * callback or thread start, so they can observe the workers without real files; one runs the real
 * loader in a temporary directory.
 */
#include "app/core/files/resume_reads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/core/tests/refused_thread.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

model::Item plain(std::uint64_t id, fs::path dest) {
    model::Item item;
    item.id = id;
    item.url = "http://example.test/" + std::to_string(id);
    item.dest = std::move(dest);
    item.status = model::DownloadStatus::Stopped;
    return item;
}

std::vector<ResumeResult> collect(ResumeReads& reads, std::size_t count) {
    std::vector<ResumeResult> got;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < count && std::chrono::steady_clock::now() < limit) {
        // A short wait per receive lets the loop look at the overall limit again. The value is
        // stored before the status is tested, so a result is kept whatever status comes with it.
        auto [status, value] = reads.channel->recv_for(std::chrono::milliseconds(200));
        if (value) got.push_back(std::move(*value));
        if (status == platform::RecvStatus::Disconnected) break;
    }
    return got;
}

// Items are grouped by this key, so it must be short enough that files in subfolders meet:
// "/vol/c/a" and "/vol/c/sub/c" both give "/vol/c". A path with fewer names is its own key, and a
// relative path works the same way without a root.
TEST(VolumeKey, KeepsTheRootAndAtMostTwoNames) {
    EXPECT_EQ(volume_key("/home/ann/Downloads/a.zip"), "/home/ann");
    EXPECT_EQ(volume_key("/mnt/usb"), "/mnt/usb");
    EXPECT_EQ(volume_key("/a"), "/a");
    // The ".." is neither kept as a name nor resolved: the key stops before it and gives "/media",
    // not "/etc/x".
    EXPECT_EQ(volume_key("/media/../etc/x"), "/media");
    EXPECT_EQ(volume_key("rel/dir/file"), "rel/dir");
}

TEST(NeedsResumeRead, OnlyUnfinishedPlainDownloadsAtRest) {
    model::Item base = plain(1, "/d/f");
    EXPECT_TRUE(needs_resume_read(base, false));
    EXPECT_FALSE(needs_resume_read(base, true));
    // Each check changes one field of a fresh copy of base, so a refusal can come only from that
    // field and changes never add up between lines.
    auto with = [&](auto change) {
        model::Item item = base;
        change(item);
        return needs_resume_read(item, false);
    };
    EXPECT_FALSE(with([](model::Item& i) { i.status = model::DownloadStatus::Complete; }));
    // A failed download still counts as unfinished, so it is read like a stopped one.
    EXPECT_TRUE(with([](model::Item& i) { i.status = model::DownloadStatus::Error; }));
    EXPECT_FALSE(with([](model::Item& i) { i.move_from = "/old/f"; }));
    EXPECT_FALSE(with([](model::Item& i) { i.video = model::VideoSpec{}; }));
    EXPECT_FALSE(with([](model::Item& i) { i.torrent = model::TorrentSpec{}; }));
    EXPECT_FALSE(with([](model::Item& i) { i.gallery = model::GallerySpec{}; }));
    EXPECT_FALSE(with([](model::Item& i) { i.zip = model::ZipPick{}; }));
    EXPECT_FALSE(with([](model::Item& i) { i.remote = model::RemoteSpec{}; }));
}

// What a side file read at start gives its download: its figures when it is the download's own and the
// download still waits where it was read; nothing otherwise.
TEST(TakeResumeResult, GivesTheDownloadItsSideFilesFiguresOnlyWhenTheFileIsItsOwn) {
    engine::ResumeState answered;
    answered.url = "http://example.test/1";
    answered.size = 50'000'000;
    answered.ranges = true;
    // The middle number of a segment is the position reached. The first segment has 500,000 bytes
    // and the second 25,310,000 - 25,000,000 = 310,000, which gives the 810,000 expected in the
    // cases below.
    answered.segments = {engine::Segment{0, 500'000, 25'000'000},
                         engine::Segment{25'000'000, 25'310'000, 50'000'000}};
    // Has the right address but no size and no segments, as a state saved before the server
    // answered; it must leave the item as it was.
    engine::ResumeState unanswered;
    unanswered.url = answered.url;
    // Without ranges the received bytes and the size are still shown; only resumable turns out
    // false.
    engine::ResumeState no_ranges = answered;
    no_ranges.ranges = false;
    engine::ResumeState other_address = answered;
    other_address.url = "http://example.test/2";
    // One row of the table. The change function runs on the item before the result is applied and
    // so stands for what happened while the read was under way; changed is the expected return
    // value.
    struct Case {
        const char* what;
        engine::ResumeState state;
        std::function<void(model::Item&)> change;
        bool changed;
        std::uint64_t downloaded;
        std::optional<std::uint64_t> size;
        std::optional<bool> resumable;
    };
    auto none = [](model::Item&) {};
    const Case cases[] = {
        {"its own, answered", answered, none, true, 810'000, 50'000'000, true},
        {"no ranges", no_ranges, none, true, 810'000, 50'000'000, false},
        {"before any answer", unanswered, none, false, 0, std::nullopt, std::nullopt},
        {"another address's", other_address, none, false, 0, std::nullopt, std::nullopt},
        {"moved since", answered, [](model::Item& i) { i.dest = "/e/f"; }, false, 0, std::nullopt,
         std::nullopt},
        {"finished since", answered, [](model::Item& i) { i.status = model::DownloadStatus::Complete; },
         false, 0, std::nullopt, std::nullopt},
        {"already showing it", answered,
         [](model::Item& i) {
             // The item already holds these figures, so the call returns false although the state
             // is its own: the return value reports a change, not a match.
             i.downloaded = 810'000;
             i.size = 50'000'000;
             i.resumable = true;
         },
         false, 810'000, 50'000'000, true},
    };
    for (const Case& c : cases) {
        model::Item item = plain(1, "/d/f");
        c.change(item);
        // The path passed here is where the side file was read. In the "moved since" row the
        // item's destination is "/e/f" by now, so the two differ and the result is dropped.
        EXPECT_EQ(take_resume_result(item, "/d/f", c.state), c.changed) << c.what;
        EXPECT_EQ(item.downloaded, c.downloaded) << c.what;
        EXPECT_EQ(item.size, c.size) << c.what;
        EXPECT_EQ(item.resumable, c.resumable) << c.what;
    }
}

// The only item is complete, so no worker is needed and the channel stays empty. Whoever holds the
// result has to test the channel before receiving from it.
TEST(ResumeReadsAtStart, NothingToReadStartsNoThreadAndNoChannel) {
    std::vector<model::Item> items{plain(1, "/d/a")};
    items[0].status = model::DownloadStatus::Complete;
    bool called = false;
    OwnedThreads owner;  // joins the worker before the locals it reads go
    auto reads = start_resume_reads(
        items, {},
        [&](const fs::path&) {
            called = true;
            return std::optional<engine::ResumeState>();
        },
        {}, thread_starter(owner));
    EXPECT_FALSE(reads.channel);
    EXPECT_TRUE(reads.pending.empty());
    EXPECT_EQ(reads.threads, 0u);
    EXPECT_FALSE(called);
}

// Items 1, 3 and 4 share the key "/vol/c" and item 2 has "/vol/d", which makes two threads and
// four reads. Item 5 lies on the first volume too but is complete, so it is neither marked nor
// pending.
TEST(ResumeReadsAtStart, OneThreadPerVolumeAndListOrderInsideIt) {
    std::vector<model::Item> items{plain(1, "/vol/c/a"), plain(2, "/vol/d/x"), plain(3, "/vol/c/b"),
                                   plain(4, "/vol/c/sub/c"), plain(5, "/vol/c/done")};
    items[4].status = model::DownloadStatus::Complete;
    // Guards seen and repaints, which both workers change from their own threads.
    std::mutex mutex;
    std::vector<std::pair<std::string, fs::path>> seen;  // (thread, path)
    int repaints = 0;
    OwnedThreads owner;  // joins the worker before the locals it reads go
    auto reads = start_resume_reads(
        items, [](std::uint64_t) { return false; },
        [&](const fs::path& path) {
            std::lock_guard lock(mutex);
            // A thread name on Linux holds at most 15 characters and a terminating zero, so 16
            // bytes always fit it. The name is asked for on the worker itself, inside the read.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen.emplace_back(name, path);
            // A read that finds nothing still sends a result: collect waits for four of them
            // below.
            return std::optional<engine::ResumeState>();
        },
        [&] {
            std::lock_guard lock(mutex);
            ++repaints;
        },
        thread_starter(owner));
    EXPECT_EQ(reads.threads, 2u);
    EXPECT_EQ(reads.pending, (std::set<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(reads.marked.size(), 4u);
    auto got = collect(reads, 4);
    ASSERT_EQ(got.size(), 4u);
    // Each reader asks for a frame after it sent; wait for the last one before looking.
    kzo::testing::eventually(
        [&] {
            std::lock_guard lock(mutex);
            return repaints == 4;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    // Only the order inside one volume is fixed. The two workers run side by side, so reads of
    // "/vol/d" may fall anywhere between these and are left out of the comparison.
    std::vector<fs::path> on_c;
    for (auto& [thread, path] : seen) {
        EXPECT_EQ(thread, "resume states");
        if (path.string().starts_with("/vol/c")) on_c.push_back(path);
    }
    EXPECT_EQ(on_c, (std::vector<fs::path>{"/vol/c/a", "/vol/c/b", "/vol/c/sub/c"}));
    EXPECT_EQ(repaints, 4);
}

// Both items are on one volume and would qualify; the predicate alone keeps item 1 out of the
// pending set.
TEST(ResumeReadsAtStart, AnItemWhoseTaskRunsIsNotRead) {
    std::vector<model::Item> items{plain(1, "/vol/c/a"), plain(2, "/vol/c/b")};
    OwnedThreads owner;  // joins the worker before the locals it reads go
    auto reads = start_resume_reads(
        items, [](std::uint64_t id) { return id == 1; },
        [](const fs::path&) { return std::optional<engine::ResumeState>(); }, {}, thread_starter(owner));
    EXPECT_EQ(reads.pending, (std::set<std::uint64_t>{2}));
}

// The shared reader takes over side files of the program's old name before it reads.
TEST(ResumeReadsAtStart, LegacySideFilesAreTakenOverAndRead) {
    kzo::testing::TempDir dir;
    fs::path target = dir.path() / "movie.mp4";
    engine::ResumeState state;
    state.url = "http://example.test/movie.mp4";
    state.dest = target;
    state.size = 10;
    state.part_length = 10;
    state.segments = {engine::Segment{0, 4, 10}};
    fs::path legacy_side = target;
    legacy_side += ".quorbel.json";
    fs::path legacy_part = target;
    legacy_part += ".quorbel.part";
    ASSERT_TRUE(engine::save_resume_state(state, legacy_side));
    // Ten bytes, as size and part_length say, while the segment marks only the first four as
    // received.
    ASSERT_TRUE(platform::write_text_file(legacy_part, "0123456789"));

    std::vector<model::Item> items{plain(9, target)};
    OwnedThreads owner;  // joins the worker before the locals it reads go
    // Uses the real loader on real files. The take-over happens on the worker, so the files may be
    // checked only after collect has returned the result.
    auto reads = start_resume_reads(items, {}, engine::load_resume_state, {}, thread_starter(owner));
    auto got = collect(reads, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 9u);
    ASSERT_TRUE(got[0].state);
    EXPECT_EQ(got[0].state->url, state.url);
    EXPECT_EQ(got[0].state->segments, state.segments);
    EXPECT_TRUE(fs::exists(engine::part_file_path(target)));
    EXPECT_TRUE(fs::exists(engine::resume_file_path(target)));
    EXPECT_FALSE(fs::exists(legacy_side));
    EXPECT_FALSE(fs::exists(legacy_part));
}

// Every attempt to start a thread is refused here, so the read function never runs and no result
// will ever come. The capture is set up first because the message is logged during
// start_resume_reads.
TEST(ResumeReadsAtStart, NoThreadIsLoggedAndLeavesItsDownloadsUnread) {
    log::Capture capture;
    std::vector<model::Item> items{plain(1, "/vol/c/a")};
    const WorkerStart refuse = refusing_start();
    auto reads = start_resume_reads(
        items, {}, [](const fs::path&) { return std::optional<engine::ResumeState>(); }, {}, refuse);
    EXPECT_EQ(reads.threads, 0u);
    EXPECT_TRUE(reads.pending.empty());
    EXPECT_EQ(reads.marked.size(), 1u);  // marked but not pending: the owner knows it had no thread
    EXPECT_NE(capture.text().find("resume states: no thread to read them (Resource temporarily unavailable)"),
              std::string::npos);
}

// Three items on one volume are read in turn by one thread. The first read is held until the
// channel is gone; the reader then has nowhere to send its result and must end without touching
// the second and third path.
TEST(ResumeReadsAtStart, ReaderStopsWhenTheOwnerIsGone) {
    std::vector<model::Item> items{plain(1, "/vol/c/a"), plain(2, "/vol/c/b"), plain(3, "/vol/c/c")};
    std::mutex mutex;
    std::condition_variable changed;
    bool owner_gone = false;
    bool thread_ended = false;
    std::vector<fs::path> read;
    OwnedThreads owner;  // after what its thread reads: joined first
    // Wraps the worker's body to record when it has returned. Without that, the test could not
    // tell a reader that has stopped from one that is about to read the next path.
    WorkerStart watched = [&](std::string_view name, std::function<void()> body) {
        return start_named_thread(owner, name, [&, body = std::move(body)] {
            body();
            std::lock_guard lock(mutex);
            thread_ended = true;
            changed.notify_all();
        });
    };
    auto reads = start_resume_reads(
        items, {},
        [&](const fs::path& path) {
            std::unique_lock lock(mutex);
            read.push_back(path);
            changed.notify_all();
            // Waiting releases the mutex, so the test can see the first path in the list and later
            // set owner_gone.
            changed.wait(lock, [&] { return owner_gone; });
            return std::optional<engine::ResumeState>();
        },
        {}, watched);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !read.empty(); }));
    }
    // Must come before owner_gone is set: if the read were let go first, its result could still be
    // sent and the reader would go on to "/vol/c/b".
    reads.channel.reset();  // the window closes while the first read runs
    std::unique_lock lock(mutex);
    owner_gone = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return thread_ended; }));
    EXPECT_EQ(read, (std::vector<fs::path>{"/vol/c/a"}));
}

}  // namespace
}  // namespace kzo::app
