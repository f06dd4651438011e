// The password prompt's answer on a real extraction queue whose runner opens the archive only with the
// password "right": a wrong typed password brings the wait back marked wrong, the right one extracts and,
// remembered, joins the saved passwords; Cancel gives the extraction up; an answer with nothing parked or
// for an archive queued again meanwhile leaves the queue as it was.

#include "app/core/jobs/archive_password.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

using extract::ExtractError;

WorkerStart inline_start() {
    return [](std::string_view, std::function<void()> body) -> ThreadStarted {
        body();
        return {};
    };
}

struct Archive {
    std::vector<std::optional<std::string>> tried;
    ExtractionQueue queue{[this](const ExtractJob& job, const std::atomic<bool>&) -> ExtractJobResult {
                              tried.push_back(job.password);
                              if (!job.password) return std::unexpected(ExtractError::needs_password());
                              if (*job.password != "right")
                                  return std::unexpected(ExtractError::wrong_password());
                              return ExtractOutcome{.files = 1, .folder = "/dl/a"};
                          },
                          inline_start()};
    model::Item item;
    Archive() {
        item.id = 1;
        item.file_name = "secret.zip";
        item.dest = "/dl/secret.zip";
        item.status = model::DownloadStatus::Complete;
    }
    // Ticks until nothing runs or waits.
    std::vector<std::string> run() {
        std::vector<std::string> out;
        for (int i = 0; i < 8 && (queue.running() || !queue.waiting().empty()); ++i)
            for (auto& e : queue.tick().log) out.push_back(e.text);
        return out;
    }
    void park() {
        queue.queue_extraction(item, {item}, model::Settings{}, false);
        (void)run();
        ASSERT_TRUE(queue.password_wait());
    }
};

TEST(ArchivePasswordAnswer, AWrongPasswordAsksAgainMarkedAndTheRightOneExtractsAndIsKept) {
    Archive a;
    a.park();
    EXPECT_EQ(parked_archive_name(*a.queue.password_wait()), "secret.zip");
    EXPECT_FALSE(a.queue.password_wait()->wrong_mark);

    answer_archive_password(a.queue, ArchivePasswordAnswer{"wrong", false});
    EXPECT_FALSE(a.queue.password_wait()) << "the job is taken out";
    ASSERT_EQ(a.queue.waiting().size(), 1u);
    EXPECT_EQ(a.queue.waiting().front().password, "wrong");
    EXPECT_TRUE(a.queue.waiting().front().passwords.empty());
    (void)a.run();
    ASSERT_TRUE(a.queue.password_wait());
    EXPECT_TRUE(a.queue.password_wait()->wrong_mark) << "the prompt comes back saying it was wrong";

    answer_archive_password(a.queue, ArchivePasswordAnswer{"right", true});
    const std::vector<std::string> log = a.run();
    EXPECT_FALSE(a.queue.password_wait());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Extracted \u20661\u2069 file to \u2066/dl/a\u2069");
    EXPECT_EQ(a.tried, (std::vector<std::optional<std::string>>{std::nullopt, "wrong", "right"}));
    std::string saved;
    EXPECT_TRUE(a.queue.keep_passwords(saved));
    EXPECT_EQ(saved, "right") << "remembered for other archives";
}

TEST(ArchivePasswordAnswer, CancelGivesUpAndStrayAnswersChangeNothing) {
    struct Case {
        std::string name;
        bool queued_again;
        std::optional<ArchivePasswordAnswer> answer;
        std::size_t waiting;
    } cases[] = {
        {"cancel", false, std::nullopt, 0},
        {"queued again meanwhile", true, ArchivePasswordAnswer{"right", false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive a;
        a.park();
        if (c.queued_again) a.queue.queue_extraction(a.item, {a.item}, model::Settings{}, true);
        answer_archive_password(a.queue, c.answer);
        EXPECT_FALSE(a.queue.password_wait());
        ASSERT_EQ(a.queue.waiting().size(), c.waiting);
        if (c.waiting) {
            EXPECT_EQ(a.queue.waiting().front().password, std::nullopt) << "the queued job runs unchanged";
        }
        // Nothing parked: another answer is dropped.
        answer_archive_password(a.queue, ArchivePasswordAnswer{"again", false});
        EXPECT_EQ(a.queue.waiting().size(), c.waiting);
    }
}

}  // namespace
}  // namespace kzo::app
