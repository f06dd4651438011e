#pragma once
// The door of the confirmations and the questions: what they read of the core and ask of it, on the window
// thread. WindowModel hands it out (window_model.hpp); app/windowed/core_question_door.hpp implements it over
// the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct QuestionDoor {
    virtual ~QuestionDoor() = default;

    // -- confirm: the confirmations --
    // The question before downloads leave the list, none while none is asked.
    virtual const app::DeleteConfirmation* delete_question() const = 0;
    // Its two ticks as the user left them: also delete the files, don't show the question again.
    virtual void tick_delete_question(bool with_files, bool dont_show) = 0;
    // Its answer: Yes removes the downloads (and their files when ticked; the question is asked no more when
    // "Don't show" is ticked), No leaves all; either way the question is gone.
    virtual void answer_delete_question(bool yes) = 0;
    // The question before a download starts again from its start, and its answer (Yes restarts it).
    virtual const app::RedownloadConfirmation* redownload_question() const = 0;
    virtual void answer_redownload(bool yes) = 0;
    // The question before a queue is deleted, and its answer (Yes stops the queue and deletes it: the index
    // of the queue deleted).
    virtual const app::DeleteQueueConfirmation* delete_queue_question() const = 0;
    virtual std::optional<std::size_t> answer_delete_queue(bool yes) = 0;
    // The question before a category is deleted, its choice (remove its downloads, else move them to
    // General) and its answer (Yes deletes the category as chosen: the category deleted).
    virtual const app::DeleteCategoryConfirmation* delete_category_question() const = 0;
    virtual void choose_delete_category(bool remove_downloads) = 0;
    virtual std::optional<model::CategoryKind> answer_delete_category(bool yes) = 0;

    // -- archives and limits: their questions --
    // The extraction parked for a password, none while none is.
    virtual const app::PasswordWait* archive_password_question() const = 0;
    // Its answer (none: cancelled, the extraction is given up), carried out by the extraction queue.
    virtual void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) = 0;
    // The damaged-archive notice's request, none while none is.
    virtual const app::DamagedRequest* damaged_archive_question() const = 0;
    // Its answer: Redownload fetches each of its downloads again from the start; either way it is gone.
    virtual void answer_damaged_archive(bool redownload) = 0;
    // The download limit's notice, none while none is wanted; and the notice closed.
    virtual const app::LimitNotice* limit_notice() const = 0;
    virtual void close_limit_notice() = 0;
    // The turn-off countdown of a finished queue, none while none runs.
    virtual const app::TurnOffCountdown* turn_off_countdown() const = 0;
    // Its answer: the computer turned off now (a refusal is said by a notice), else the countdown cancelled.
    virtual void answer_turn_off(bool now) = 0;
};

}  // namespace kzo::window
