/*
 * Carries out what the tool windows decide and shows the notices that core jobs leave behind.
 * Checksum checks and the renderer lookup run on the core's workers, and mail drafts are opened by
 * a separate process. The archive test and extraction objects may not exist, so each method that
 * uses them tests for that first. A notice is read by one method and cleared by another, so
 * showing it does not use it up.
 */
#include "app/windowed/core_tool_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/settings/speed_settings.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/mail_draft.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

// The answer is written to the list view first, because the layout is then derived from that view;
// in the other order the old columns would be stored as the layout.
void CoreToolDoor::apply_columns_answer(const app::ColumnsAnswer& answer) {
    (void)app::apply_columns_answer(core_.list_view, answer);
    core_.set_layout(app::layout_from_view(core_.list_view));
}

void CoreToolDoor::apply_speed_settings(const app::SpeedSettings& values) {
    const app::CommandContext ctx = core_.command_context();
    app::apply_speed_settings(ctx.store, ctx.settings, values);
}

// The repaint callback travels with the request, so the work can ask for a redraw from wherever it
// runs.
void CoreToolDoor::start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                                        std::shared_ptr<app::ChecksumCheck> check) {
    app::start_checksum_check(core_.jobs.workers, {file, expected, std::move(check), core_.repaint_fn()});
}

void CoreToolDoor::apply_checksum_answer(const app::ChecksumAnswer& answer) {
    (void)app::apply_checksum_answer(core_, answer);
}

// Returns a shared future instead of waiting for the desktop's opener, so the window is not
// blocked.
std::shared_future<bool> CoreToolDoor::open_mail_draft(const std::string& subject, const std::string& body) {
    const std::string address = mail_draft_address(subject, body);
    // In off-screen test mode no process is launched; the promise is fulfilled at once, so the
    // caller gets a ready future holding true.
    if (platform::offscreen_test_mode()) {
        log::info("kzo_app::window", "a mail draft, not opened in the off-screen test mode");
        std::promise<bool> opened;
        opened.set_value(true);
        return opened.get_future().share();
    }
    platform::ProcessSpec spec;
    spec.program = "xdg-open";
    // The whole address is one argument, so spaces or quotes in it cannot split it.
    spec.args = {address};
    return core_.jobs.launches.launch(std::move(spec));
}

// The lookup depends on no input, so the question is the constant true and the work ignores it.
// The slot belongs to the caller, who has to pass the same one again to follow the same lookup.
std::optional<app::MesaOffer> CoreToolDoor::look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                                      std::function<void()> redraw) {
    return app::ask<bool, app::MesaOffer>(
        core_.jobs.workers, slot, true, app::kForever, [](const bool&) { return app::look_up_mesa(); },
        std::move(redraw));
}

// The pointer leads into the tests' own message and is stale once take_archive_test_result has
// cleared it.
const app::NoticeText* CoreToolDoor::archive_test_result() const {
    if (!core_.jobs.archive_tests) return nullptr;
    const auto& text = core_.jobs.archive_tests->message();
    return text ? &*text : nullptr;
}

// Moves the message out and leaves nothing in its place, so it is handed over once. With no tests
// or no message the result is a default notice.
app::NoticeText CoreToolDoor::take_archive_test_result() {
    if (!core_.jobs.archive_tests) return {};
    return std::exchange(core_.jobs.archive_tests->message(), std::nullopt).value_or(app::NoticeText());
}

std::optional<std::string> CoreToolDoor::seven_zip_needed() const {
    if (!core_.jobs.extraction) return std::nullopt;
    return core_.jobs.extraction->needs_seven_zip();
}

// needs_seven_zip gives access to the stored value, so the reset clears it at the source and
// seven_zip_needed returns nothing until it is set again.
void CoreToolDoor::close_seven_zip_notice() {
    if (core_.jobs.extraction) core_.jobs.extraction->needs_seven_zip().reset();
}

}  // namespace kzo::window
