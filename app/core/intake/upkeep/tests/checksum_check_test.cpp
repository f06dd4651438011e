// Checking a file against a typed checksum: what the worker stores for a match, a mismatch and a file that
// cannot be read, the notice it posts only when its window has gone (never for a dropped check), what a
// window opens with, and the answer stored on the download.

#include "app/core/intake/upkeep/checksum_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/message_format.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

// The SHA-256 digest of the three bytes "abc", which the fixture writes to file.iso.
constexpr std::string_view kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Well formed and of the same length, so it parses as SHA-256 and fails in the comparison, not in
// the parsing.
constexpr std::string_view kOtherSha256 = "0000000000000000000000000000000000000000000000000000000000000001";

// Gives a test a fresh directory with one small file and an empty notice list. The list is drained
// on both sides of a test, so notices neither arrive from an earlier test nor leak into a later
// one.
class ChecksumCheckTest : public ::testing::Test {
  protected:
    ChecksumCheckTest() {
        (void)take_worker_notices();  // the list is process-wide
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a worker opens the file.
        std::ofstream(dir.path() / "file.iso") << "abc";
    }
    ~ChecksumCheckTest() override { (void)take_worker_notices(); }

    testing::TempDir dir;
};

// Notices wrap names in directional isolates, so the expected texts need the same invisible marks
// around the file and algorithm names.
std::string fsi(std::string_view name) {
    return i18n::isolate_text(i18n::kFsi, name);
}

// Calls the worker function directly on the test's thread, so outcome, wake count and notices are
// final when it returns. The notify flag plays the part of a window that has gone.
TEST_F(ChecksumCheckTest, TheWorkerStoresItsOutcomeAndTellsItOnlyOnceTheWindowHasGone) {
    struct Case {
        std::string name;
        std::string file;
        std::string_view expected;
        bool notify;
        ChecksumCheck::State state;
        std::string notice;  // empty: none
    } cases[] = {
        {"a match, window open", "file.iso", kAbcSha256, false, ChecksumCheck::State::Done, ""},
        {"a match, window gone", "file.iso", kAbcSha256, true, ChecksumCheck::State::Done,
         fsi("file.iso") + ": the file matches its checksum (" + fsi("SHA-256") + ")"},
        {"a mismatch, window gone", "file.iso", kOtherSha256, true, ChecksumCheck::State::Done,
         fsi("file.iso") + ": the file does NOT match its checksum (" + fsi("SHA-256") + ")"},
        {"a missing file, window open", "gone.iso", kAbcSha256, false, ChecksumCheck::State::Failed, ""},
        {"a missing file, window gone", "gone.iso", kAbcSha256, true, ChecksumCheck::State::Failed,
         fsi("gone.iso") + " could not be read to check it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto check = std::make_shared<ChecksumCheck>();
        check->notify = c.notify;
        int woken = 0;
        verify_checksum_thread(
            {dir.path() / c.file, *engine::parse_checksum(c.expected), check, [&] { ++woken; }});
        const ChecksumCheck::Outcome got = check->outcome();
        EXPECT_EQ(got.state, c.state);
        // One wake is expected on success and failure alike, whether or not a notice is posted.
        EXPECT_EQ(woken, 1);
        if (c.state == ChecksumCheck::State::Done) {
            // The stored digest is what the file really has, so the mismatch case expects this
            // value too and not the typed one.
            EXPECT_EQ(engine::to_hex(got.digest), kAbcSha256);
        } else {
            EXPECT_NE(got.error.text.find("No such file"), std::string::npos) << got.error.text;
        }
        // Taking the notices also empties the list, which keeps one case from seeing those of the
        // case before.
        const std::vector<WorkerNotice> notices = take_worker_notices();
        if (c.notice.empty()) {
            EXPECT_TRUE(notices.empty());
        } else {
            // An assertion that ends the test, because the next lines index the first notice.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].title, "Verify checksum");
            EXPECT_EQ(notices[0].text.shown(), c.notice);
        }
    }
}

// Sets notify as well as dropped to show that dropping wins: no outcome, no wake and no notice,
// although the file exists and would match.
TEST_F(ChecksumCheckTest, ADroppedCheckStoresNothingAndNeverTells) {
    auto check = std::make_shared<ChecksumCheck>();
    check->notify = true;
    check->dropped = true;
    int woken = 0;
    verify_checksum_thread(
        {dir.path() / "file.iso", *engine::parse_checksum(kAbcSha256), check, [&] { ++woken; }});
    // Running is the state of a check without a stored outcome.
    EXPECT_EQ(check->outcome().state, ChecksumCheck::State::Running);
    EXPECT_EQ(woken, 0);
    EXPECT_TRUE(take_worker_notices().empty());
}

// Runs the check through start_checksum_check on a real thread and waits for its wake callback,
// which touches this test's mutex, flag and condition variable.
TEST_F(ChecksumCheckTest, AStartedCheckEndsOnItsOwnThread) {
    auto check = std::make_shared<ChecksumCheck>();
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    OwnedThreads owner;  // after what the worker touches: joined first
    start_checksum_check(owner, {dir.path() / "file.iso", *engine::parse_checksum(kAbcSha256), check, [&] {
                                     std::lock_guard lock(m);
                                     woken = true;
                                     cv.notify_all();
                                 }});
    std::unique_lock lock(m);
    // The predicate covers a wake that comes before the wait begins; a bare wait would then hang.
    cv.wait(lock, [&] { return woken; });
    // Holds without a further wait because the worker stores its outcome before it calls the wake
    // function.
    EXPECT_EQ(check->outcome().state, ChecksumCheck::State::Done);
}

// The seed is taken twice from one item. The destination stays set throughout, so the missing file
// in the second seed comes from the status, not from an empty path.
TEST(ChecksumState, AWindowOpensWithTheStoredChecksumAndTheFileOnlyOfAFinishedDownload) {
    model::Item item;
    item.id = 7;
    item.dest = "/downloads/file.iso";
    item.checksum = engine::parse_checksum(kAbcSha256);
    item.status = model::DownloadStatus::Complete;
    ChecksumSeed seed = checksum_state(item);
    EXPECT_EQ(seed.id, 7u);
    EXPECT_EQ(seed.expected, std::string(kAbcSha256)) << "the stored value in lower-case digits";
    EXPECT_EQ(seed.file, std::filesystem::path("/downloads/file.iso"));
    item.status = model::DownloadStatus::Stopped;
    item.checksum.reset();
    seed = checksum_state(item);
    EXPECT_EQ(seed.expected, "");
    EXPECT_EQ(seed.file, std::nullopt);
}

// The typed text names no algorithm, so its length has to tell which one is meant. The lengths are
// hex digits: 8 stands for 32 bits, 128 for 512 bits.
TEST(ChecksumState, EachAlgorithmsDigitsReadBackAsTheSameChecksum) {
    const std::string digits = "0123456789ABCDEF";
    for (std::size_t length : {8u, 32u, 40u, 64u, 128u}) {
        std::string typed;
        while (typed.size() < length) typed += digits;
        // Whole groups of 16 digits are appended and the surplus is cut: 40 digits come from three
        // groups, 48 cut to 40.
        typed.resize(length);
        SCOPED_TRACE(length);
        model::Item item;
        item.checksum = engine::parse_checksum(typed);
        ASSERT_TRUE(item.checksum);
        const ChecksumSeed seed = checksum_state(item);
        std::string lower = typed;
        // The parameter is unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(seed.expected, lower);
        const std::optional<model::Hash> back = engine::parse_checksum(seed.expected);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->algo, item.checksum->algo);
        EXPECT_EQ(back->value, item.checksum->value);
    }
}

// The typed checksum is stored in both cases; the verified flag decides just whether the earlier
// MD5 warning goes.
TEST(ChecksumAnswers, TheChecksumIsStoredAndLoggedAndAMatchForgetsTheWarning) {
    struct Case {
        bool verified;
        bool warning_left;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verified);
        ListState list;
        model::Item item;
        item.id = 3;
        item.checksum_warning = model::HashAlgo::Md5;
        list.add_item(item);
        // Read after add_item, so that a change made by adding the item cannot pass for one made
        // by the answer.
        const std::uint64_t before = list.list_revision();
        const model::Hash typed = *engine::parse_checksum(kAbcSha256);
        EXPECT_TRUE(apply_checksum_answer(list, {3, typed, c.verified}));
        const model::Item& stored = *list.find_item(3);
        EXPECT_EQ(stored.checksum, typed);
        EXPECT_EQ(stored.checksum_warning.has_value(), c.warning_left);
        ASSERT_FALSE(stored.log.empty());
        EXPECT_EQ(stored.log.back().second, "Expected checksum set (SHA-256)");
        EXPECT_NE(list.list_revision(), before) << "the list is saved";
    }
}

// The list is empty, so id 9 finds no item. The false result and the unchanged revision tell the
// caller that there is nothing to save.
TEST(ChecksumAnswers, AnAnswerForARemovedDownloadChangesNothing) {
    ListState list;
    const std::uint64_t before = list.list_revision();
    EXPECT_FALSE(apply_checksum_answer(list, {9, *engine::parse_checksum(kAbcSha256), true}));
    EXPECT_EQ(list.list_revision(), before);
}

}  // namespace
}  // namespace kzo::app
