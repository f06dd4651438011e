/*
 * Runs the queue choice before the certificate question on each pass, with the same door, window
 * state and root.
 */
#include "app/window/dialogs/download/download_questions.hpp"

#include "app/window/dialogs/download/cert_window.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"

namespace kzo::ui {

void download_questions(WindowModel& door, WindowsState& windows, Ui& root) {
    queue_pick_step(door, windows, root);
    cert_question_step(door, windows, root);
}

}  // namespace kzo::ui
