/*
 * Checks FileSaver, which writes submitted bytes on its own thread or in place, and
 * SaveFailureNotice, which turns its outcomes into messages for the user. Recorder stands in for
 * the disk: it notes what was written, can fail on request, and can hold the first write so that
 * later submissions pile up at a known moment. Tests submit, call wait_saved, then look at the
 * recorded bytes, the last error or the outcome.
 */
#include "model/savers.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo {
namespace {

using model::FileSaver;
using model::SaveJob;
using model::SaveOutcome;

// A write function that records every job and can hold the thread inside the first write.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> written;
    std::promise<void> started;
    std::promise<void> release;
    // Initialised from release, so it must stay declared after it.
    std::shared_future<void> gate = release.get_future().share();
    bool hold_first = false;
    std::optional<std::string> fail_with;

    model::WriteFunction function() {
        // The function captures this, so a Recorder must outlive its saver; the tests declare it
        // first.
        return [this](const SaveJob& job, const FileSaver&) -> platform::IoResult<void> {
            // Only job 1 stops here, as a second set_value on started would throw. The wait comes
            // before the lock, so the mutex stays free while the write is held.
            if (hold_first && job.number == 1) {
                started.set_value();
                gate.wait();
            }
            std::lock_guard lock(mutex);
            written.push_back(job.bytes);
            if (fail_with)
                return std::unexpected(platform::IoError::make(platform::IoErrorKind::Other, *fail_with));
            return {};
        };
    }
};

TEST(FileSaver, ThreeSubmissionsWhileBusyGiveOneMoreWriteWithTheNewestBytes) {
    Recorder r;
    r.hold_first = true;
    auto saver = FileSaver::spawn("test saver", r.function());
    // A real thread is needed: a write held on the test's own thread would wait for a release that
    // only the test gives.
    ASSERT_TRUE(saver->has_thread());
    saver->submit("/x", "one");
    // Until job 1 is being written, "two" could replace it while it is still pending.
    r.started.get_future().wait();
    saver->submit("/x", "two");
    saver->submit("/x", "three");
    saver->submit("/x", "four");
    EXPECT_FALSE(saver->wait_saved(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))
        << "a write is held: the wait ends at its deadline";
    r.release.set_value();
    ASSERT_TRUE(saver->wait_saved());
    EXPECT_EQ(r.written, (std::vector<std::string>{"one", "four"}));
    EXPECT_EQ(saver->requested(), 4u);
    // This is the number of the newest job written, not a count of writes: jobs 1 and 4 were
    // written, and 2 and 3 were replaced while they waited.
    EXPECT_EQ(saver->written(), 4u);
}

TEST(FileSaver, AnIdleSaverIsDrainedAndAnOutcomeIsTakenOnce) {
    Recorder r;
    auto saver = FileSaver::spawn("test saver", r.function());
    EXPECT_TRUE(saver->wait_saved());
    EXPECT_EQ(saver->take_outcome().kind, SaveOutcome::Kind::NothingNew);
    saver->submit("/x", "a");
    ASSERT_TRUE(saver->wait_saved());
    EXPECT_EQ(saver->take_outcome().kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(saver->take_outcome().kind, SaveOutcome::Kind::NothingNew);
}

TEST(FileSaver, AFailureIsKeptUntilTheNextSuccess) {
    for (bool threaded : {true, false}) {
        Recorder r;
        r.fail_with = "disk full";
        auto saver = threaded ? FileSaver::spawn("test saver", r.function())
                              : FileSaver::synchronous("test saver", r.function());
        saver->submit("/x", "a");
        ASSERT_TRUE(saver->wait_saved());
        const platform::IoError full = platform::IoError::make(platform::IoErrorKind::Other, "disk full");
        ASSERT_TRUE(saver->last_error());
        EXPECT_EQ(*saver->last_error(), full);
        EXPECT_EQ(saver->take_outcome(), (SaveOutcome{SaveOutcome::Kind::Failed, full}));
        {
            // The saver's thread reads fail_with under this mutex. The lock must end before
            // submit, because the synchronous saver runs the write function on this thread, which
            // would then lock the same mutex twice.
            std::lock_guard lock(r.mutex);
            r.fail_with.reset();
        }
        saver->submit("/x", "b");
        ASSERT_TRUE(saver->wait_saved());
        EXPECT_EQ(saver->last_error(), std::nullopt);
        EXPECT_EQ(saver->take_outcome().kind, SaveOutcome::Kind::Saved);
    }
}

TEST(FileSaver, ThePendingJobIsWrittenBeforeTheSaverGoes) {
    Recorder r;
    r.hold_first = true;
    {
        auto saver = FileSaver::spawn("test saver", r.function());
        saver->submit("/x", "one");
        r.started.get_future().wait();
        saver->submit("/x", "two");
        // Released before the scope ends, because the saver finishes the held write and then the
        // pending one before it goes.
        r.release.set_value();
    }
    EXPECT_EQ(r.written, (std::vector<std::string>{"one", "two"}));
}

// A repeat of "disk full" and an empty outcome give no message, while a different text does. The
// Saved outcome clears the memory, so "other" is shown a second time.
TEST(SaveFailureNotice, EachNewFailureOnceAndAgainAfterASuccess) {
    model::SaveFailureNotice notice;
    const auto failure = [](std::string text) {
        return SaveOutcome{SaveOutcome::Kind::Failed,
                           platform::IoError::make(platform::IoErrorKind::Other, text)};
    };
    SaveOutcome failed = failure("disk full");
    EXPECT_EQ(notice.take(failed),
              "The download list could not be saved: disk full. Changes are kept while KZO runs.");
    EXPECT_EQ(notice.take(failed), std::nullopt);
    EXPECT_EQ(notice.take({}), std::nullopt);
    EXPECT_TRUE(notice.take(failure("other")));
    EXPECT_EQ(notice.take({SaveOutcome::Kind::Saved, {}}), std::nullopt);
    EXPECT_TRUE(notice.take(failure("other")));

    // Shown in the user's language: the pseudo-locale marks every text it looked up.
    i18n::set_active_language(i18n::kPseudoIndex);
    const std::string shown = model::list_not_saved_text("disk full");
    // Set back at once, because the active language is shared and other checks expect English
    // text.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(
        shown,
        "\u27e6The download list could not be saved: disk full. Changes are kept while KZO runs.\u27e7");
}

}  // namespace
}  // namespace kzo
