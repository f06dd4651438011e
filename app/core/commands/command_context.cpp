/*
 * Forwards to the free ensure_job_parts with a repaint callback that tolerates an empty face.
 */
#include "app/core/commands/command_context.hpp"

namespace kzo::app {

void CommandContext::ensure_job_parts() const {
    app::ensure_job_parts(jobs, *settings, *clock, [face = face] {
        if (face) face->request_repaint();
    });
}

}  // namespace kzo::app
