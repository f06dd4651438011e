/*
 * Connects the Scheduler, link grabber and Click'n'Load windows to the core's own state. Most
 * methods gather the parts a free function needs from the core and pass the call on. The grabber
 * and the site prompt are optional in the core, and their accessors turn an absent one into a null
 * pointer. Those pointers lead into the core's state, so fetch them again rather than keep them.
 */
#include "app/windowed/core_scheduler_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/scheduler/power_step.hpp"
#include "app/core/scheduler/scheduler_apply.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

void CoreSchedulerDoor::open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) {
    app::open_link_grabber(core_.grabber_parts(), links, source);
}

// The posts are taken first, and the test for a face comes second, so they are taken even when
// there is no face to ask for a window. The main window is requested only if the take returned
// true.
void CoreSchedulerDoor::take_cnl_posts() {
    if (app::take_cnl_posts(core_.cnl_posts(), core_.grabber_parts()) && core_.face)
        core_.face->request_window({app::WindowKind::Main});
}

const app::CnlSitePrompt* CoreSchedulerDoor::cnl_site_prompt() const {
    const auto& prompt = core_.cnl.site_prompt;
    return prompt ? &*prompt : nullptr;
}

// A settings change caused by the answer goes through swap_settings with a whole new Settings
// value, not by writing into the current one.
void CoreSchedulerDoor::answer_cnl_prompt(app::CnlAnswer answer) {
    app::answer_cnl_prompt(
        core_.cnl, core_.grabber_parts(),
        [this](model::Settings next) { app::swap_settings(core_, std::move(next)); }, answer);
}

const std::vector<app::GrabberLink>* CoreSchedulerDoor::grabber_links() const {
    return core_.grabber ? &core_.grabber->links : nullptr;
}

// Gives write access to the same state whose links grabber_links shows read-only.
app::GrabberState* CoreSchedulerDoor::grabber() {
    return core_.grabber ? &*core_.grabber : nullptr;
}

bool CoreSchedulerDoor::grabber_frame_work() {
    return app::grabber_frame_work(core_.starter(), core_.tell(), core_.grabber_parts());
}

// Hands over the core's optional grabber itself, not just its contents, so pointers from grabber()
// or grabber_links() should not be used after this call.
std::vector<std::uint64_t> CoreSchedulerDoor::finish_grabber(app::GrabberAnswer answer) {
    const app::Starter st = core_.starter();
    return app::finish_grabber(st.store, st.settings, st.ports, core_.tell(), core_.grabber, answer);
}

app::SchedulerState CoreSchedulerDoor::new_scheduler_state() const {
    return app::new_scheduler_state(core_, *core_.settings, *core_.clock);
}

// Store, settings and tell come from one command context, while the ports are taken from the core
// directly.
app::QueuesBefore CoreSchedulerDoor::carry_out_scheduler_requests(
    std::vector<app::SchedulerRequest> requests) {
    const app::CommandContext ctx = core_.command_context();
    return app::carry_out_scheduler_requests(ctx.store, ctx.settings, core_.ports, ctx.tell,
                                             std::move(requests));
}

std::optional<platform::WakeRefusal> CoreSchedulerDoor::wake_failure() const {
    return core_.power.wake.last_error;
}

}  // namespace kzo::window
