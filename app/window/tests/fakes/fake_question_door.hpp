/*
 * Keeps one optional per question as the pending one: the test fills it, and the matching getter
 * hands the window a pointer into it, or null when nothing is asked. The window's answer goes
 * through the matching answer or close method, which notes it and empties the optional, so the
 * next getter call returns null. No answer method carries out what was confirmed; the queue and
 * category ones only return the choice to the caller.
 */
#pragma once
// A stand-in for the door of the confirmations and the questions: what a test sets is answered, every ask
// recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

// The virtual base gives an object that combines several of these doors a single FakeDoorState,
// shared between them.
struct FakeQuestionDoor : QuestionDoor, virtual FakeDoorState {
    FakeQuestionDoor();
    ~FakeQuestionDoor() override;

    std::optional<app::DeleteConfirmation> delete_asked;
    std::optional<app::RedownloadConfirmation> redownload_asked;
    std::optional<app::DeleteQueueConfirmation> delete_queue_asked;
    // Each kind has its own list, so the order between answers of different kinds is not kept.
    std::vector<bool> delete_answers, redownload_answers, delete_queue_answers;  // in order
    // The pointer looks into `delete_asked` itself: it sees later ticks, and must not be used once
    // the question is answered.
    const app::DeleteConfirmation* delete_question() const override {
        return delete_asked ? &*delete_asked : nullptr;
    }
    // The ticks are written into the pending question, so they travel with it into
    // `delete_answered`.
    void tick_delete_question(bool with_files, bool dont_show) override {
        if (!delete_asked) return;
        delete_asked->with_files = with_files;
        delete_asked->dont_show = dont_show;
    }
    // The answer is recorded with the question it answered, which goes.
    void answer_delete_question(bool yes) override {
        delete_answers.push_back(yes);
        // With no question pending, the earlier `delete_answered` stays, though the answer above
        // is still recorded.
        if (delete_asked) delete_answered = std::exchange(delete_asked, std::nullopt);
    }
    std::optional<app::DeleteConfirmation> delete_answered;
    const app::RedownloadConfirmation* redownload_question() const override {
        return redownload_asked ? &*redownload_asked : nullptr;
    }
    void answer_redownload(bool yes) override {
        redownload_answers.push_back(yes);
        redownload_asked.reset();
    }
    const app::DeleteQueueConfirmation* delete_queue_question() const override {
        return delete_queue_asked ? &*delete_queue_asked : nullptr;
    }
    // Yes to a question about queue 2 returns 2; No returns nothing, yet the question is gone and
    // the answer recorded in both cases.
    std::optional<std::size_t> answer_delete_queue(bool yes) override {
        delete_queue_answers.push_back(yes);
        auto asked = std::exchange(delete_queue_asked, std::nullopt);
        if (!yes || !asked) return std::nullopt;
        return asked->queue;
    }
    std::optional<app::DeleteCategoryConfirmation> delete_category_asked, delete_category_answered;
    std::vector<bool> delete_category_answers;
    const app::DeleteCategoryConfirmation* delete_category_question() const override {
        return delete_category_asked ? &*delete_category_asked : nullptr;
    }
    void choose_delete_category(bool remove_downloads) override {
        if (delete_category_asked) delete_category_asked->remove_downloads = remove_downloads;
    }
    std::optional<model::CategoryKind> answer_delete_category(bool yes) override {
        delete_category_answers.push_back(yes);
        // Unlike `delete_answered`, this is overwritten even when nothing was pending, and then
        // becomes empty. After a No it still holds the question, with its `remove_downloads`
        // choice, while the caller gets nothing.
        delete_category_answered = std::exchange(delete_category_asked, std::nullopt);
        if (!yes || !delete_category_answered) return std::nullopt;
        return delete_category_answered->category;
    }

    // The archive windows' states set by the test, and the answers given (each clears its state).
    std::optional<app::PasswordWait> password_wait;
    // An empty entry is an answer that came without a password answer; it is recorded like the
    // others.
    std::vector<std::optional<app::ArchivePasswordAnswer>> password_answers;
    const app::PasswordWait* archive_password_question() const override {
        return password_wait ? &*password_wait : nullptr;
    }
    void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) override {
        password_answers.push_back(std::move(answer));
        password_wait.reset();
    }
    std::optional<app::DamagedRequest> damaged;
    std::vector<bool> damaged_answers;  // true: Redownload
    const app::DamagedRequest* damaged_archive_question() const override {
        return damaged ? &*damaged : nullptr;
    }
    void answer_damaged_archive(bool redownload) override {
        damaged_answers.push_back(redownload);
        damaged.reset();
    }
    // The limit notice and the countdown set by the test, and what was answered.
    std::optional<app::LimitNotice> limit;
    int limit_closed = 0;
    const app::LimitNotice* limit_notice() const override { return limit ? &*limit : nullptr; }
    void close_limit_notice() override {
        // Counts each call, even when no notice is set.
        ++limit_closed;
        limit.reset();
    }
    std::optional<app::TurnOffCountdown> countdown;
    std::vector<bool> turn_off_answers;  // true: now
    const app::TurnOffCountdown* turn_off_countdown() const override {
        return countdown ? &*countdown : nullptr;
    }
    void answer_turn_off(bool now) override {
        turn_off_answers.push_back(now);
        countdown.reset();
    }
};

}  // namespace kzo::window::testing
