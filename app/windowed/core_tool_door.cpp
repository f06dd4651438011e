#include "app/windowed/core_tool_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include "app/core/app_core.hpp"
#include "app/core/categories/categories.hpp"
#include "app/core/commands/confirm_answers.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/debrid/account_sign_in_job.hpp"
#include "app/core/desktop/window_asks.hpp"
#include "app/core/files/rename_blocker.hpp"
#include "app/core/grabber/cnl_intake.hpp"
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/intake/links/entered_address.hpp"
#include "app/core/intake/panel/dialog_lookup.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/video/video_go.hpp"
#include "app/core/intake/video/video_lookup_apply.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/intake/window/clipboard_links.hpp"
#include "app/core/intake/window/duplicate_answers.hpp"
#include "app/core/intake/window/file_info_links.hpp"
#include "app/core/intake/window/incoming_links.hpp"
#include "app/core/intake/window/window_links.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/question.hpp"
#include "app/core/list/list_export.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/rss/rss_edits.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/torrents/torrent_handler.hpp"
#include "app/window/door/mail_draft.hpp"
#include "app/window/door/window_face.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings_file/settings_merge.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/release_sources.hpp"

namespace kzo::ui {

void CoreToolDoor::apply_columns_answer(const app::ColumnsAnswer& answer) {
    (void)app::apply_columns_answer(core_.list_view, answer);
    core_.set_layout(app::layout_from_view(core_.list_view));
}

void CoreToolDoor::apply_speed_settings(const app::SpeedSettings& values) {
    const app::CommandContext ctx = core_.command_context();
    app::apply_speed_settings(ctx, ctx, values);
}

void CoreToolDoor::start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                                        std::shared_ptr<app::ChecksumCheck> check) {
    app::start_checksum_check(core_.jobs.workers, {file, expected, std::move(check), core_.repaint_fn()});
}

void CoreToolDoor::apply_checksum_answer(const app::ChecksumAnswer& answer) {
    (void)app::apply_checksum_answer(core_, answer);
}

std::shared_future<bool> CoreToolDoor::open_mail_draft(const std::string& subject, const std::string& body) {
    const std::string address = mail_draft_address(subject, body);
    if (platform::offscreen_test_mode()) {
        log::info("kzo_app::window", "a mail draft, not opened in the off-screen test mode");
        std::promise<bool> opened;
        opened.set_value(true);
        return opened.get_future().share();
    }
    platform::ProcessSpec spec;
    spec.program = "xdg-open";
    spec.args = {address};
    return core_.jobs.launches.launch(std::move(spec));
}

std::optional<app::MesaOffer> CoreToolDoor::look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                                      std::function<void()> redraw) {
    return app::ask<bool, app::MesaOffer>(
        core_.jobs.workers, slot, true, app::kForever, [](const bool&) { return app::look_up_mesa(); },
        std::move(redraw));
}

const app::NoticeText* CoreToolDoor::archive_test_result() const {
    if (!core_.jobs.archive_tests) return nullptr;
    const auto& text = core_.jobs.archive_tests->message();
    return text ? &*text : nullptr;
}

app::NoticeText CoreToolDoor::take_archive_test_result() {
    if (!core_.jobs.archive_tests) return {};
    return std::exchange(core_.jobs.archive_tests->message(), std::nullopt).value_or(app::NoticeText());
}

std::optional<std::string> CoreToolDoor::seven_zip_needed() const {
    if (!core_.jobs.extraction) return std::nullopt;
    return core_.jobs.extraction->needs_seven_zip();
}

void CoreToolDoor::close_seven_zip_notice() {
    if (core_.jobs.extraction) core_.jobs.extraction->needs_seven_zip().reset();
}

}  // namespace kzo::ui
