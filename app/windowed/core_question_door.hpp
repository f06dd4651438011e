/*
 * Lets the windows show and answer the core's waiting questions. Each question is read through a
 * const method that hands back a pointer, or an equally read-only view, and answered through a
 * separate non-const one, so drawing a question cannot settle it by accident. The class keeps no
 * copy of any question; its one member is the reference to the core.
 */
#pragma once
// The door of the confirmations and the questions over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
// A forward declaration is enough because this header only binds a reference; code that reaches
// into the core's members has to include the full definition.
struct AppCore;
}

namespace kzo::window {

class CoreQuestionDoor final : public QuestionDoor {
  public:
    explicit CoreQuestionDoor(app::AppCore& core) : core_(core) {}

    const app::DeleteConfirmation* delete_question() const override;
    void tick_delete_question(bool with_files, bool dont_show) override;
    void answer_delete_question(bool yes) override;
    const app::RedownloadConfirmation* redownload_question() const override;
    void answer_redownload(bool yes) override;
    const app::DeleteQueueConfirmation* delete_queue_question() const override;
    std::optional<std::size_t> answer_delete_queue(bool yes) override;
    const app::DeleteCategoryConfirmation* delete_category_question() const override;
    void choose_delete_category(bool remove_downloads) override;
    std::optional<model::CategoryKind> answer_delete_category(bool yes) override;
    const app::PasswordWait* archive_password_question() const override;
    void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) override;
    const app::DamagedRequest* damaged_archive_question() const override;
    void answer_damaged_archive(bool redownload) override;
    const app::LimitNotice* limit_notice() const override;
    void close_limit_notice() override;
    const app::TurnOffCountdown* turn_off_countdown() const override;
    void answer_turn_off(bool now) override;

  private:
    // Not owned: the core has to outlive the door.
    app::AppCore& core_;
};

}  // namespace kzo::window
