#include "app/window/dialogs/confirm/confirm_steps.hpp"

#include <string>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/category_window.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"

namespace kzo::window {

namespace {

// One pass of a general confirmation; the answer once there is one. Copies are taken first: the answer
// drops the question.
template <class Question, class Answer>
void confirmation_step(Ui& root, WindowsState& state, const Question* asked, Answer&& answer) {
    if (asked == nullptr) return;
    const std::string message = asked->question;
    const std::string title = asked->title;
    const ConfirmAnswer got = confirm_window(root, state, message, title);
    if (got == ConfirmAnswer::Keep) return;
    answer(got == ConfirmAnswer::Yes);
    // The next pass no longer asks for the window, which closes it.
    root.ctx().request_repaint();
}

}  // namespace

ConfirmedDeletions confirmation_windows(WindowModel& door, WindowsState& state, Ui& root) {
    ConfirmedDeletions done;
    done.category = delete_category_step(door.questions(), state, root);
    confirmation_step(root, state, door.questions().redownload_question(),
                      [&](bool yes) { door.questions().answer_redownload(yes); });
    confirmation_step(root, state, door.questions().delete_queue_question(),
                      [&](bool yes) { done.queue = door.questions().answer_delete_queue(yes); });
    return done;
}

}  // namespace kzo::window
