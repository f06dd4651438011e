#include "app/window/dialogs/tools/update_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/release_notes.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/progress_bar.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/read_only_text_area.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
constexpr float kLine = 13;
constexpr std::uint64_t kUpdateHoldKind = 2;

}  // namespace

std::optional<std::string> installable_file(const app::ProgramRelease& release, app::InstallKind kind) {
    const auto has = [&](std::string_view name) {
        return std::ranges::any_of(release.assets,
                                   [&](const app::ReleaseAsset& a) { return a.name == name; });
    };
    if (!has(app::kChecksumList) || !has(app::kChecksumSignature)) return std::nullopt;
    for (const std::string& name : app::update_file_names(kind, release.version))
        if (has(name)) return name;
    return std::nullopt;
}

namespace {

void line(Ui& ui, Rect r, std::string_view id, std::string_view text) {
    accessible_text_line(ui, mirror(r), id, text);
}

void status_line(Ui& ui, const std::optional<app::UpdateCheckResult>& check, Vec2 o) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    const Rect area{{o.x + 11, o.y + 10}, {o.x + 429, o.y + 32}};
    std::string shown;
    if (!check) {
        shown = i18n::translate("Checking for updates...");
        (void)caption_at(ui, o.x + 11, o.y + 24, shown, text);
    } else if (std::holds_alternative<app::UpToDate>(*check)) {
        shown = i18n::format_named(
            i18n::translate("You have the latest version of Kivo Download Manager ({version})."),
            {{"version", std::string(app::kProgramVersion)}});
        (void)wrapped_text(ui, o.x + 11, o.y + 24, shown, text, o.x + 429, kLine);
    } else if (const auto* failed = std::get_if<app::CheckFailed>(&*check)) {
        shown = i18n::format_named(i18n::translate("Updates could not be checked: {error}"),
                                   {{"error", app::update_failure_text(failed->failure)}});
        // The reason may take a second line, above the bottom row.
        (void)wrapped_text(ui, o.x + 11, o.y + 24, shown, text, o.x + 429, kLine);
    } else {
        const auto& release = std::get<app::ProgramRelease>(*check);
        shown = i18n::format_named(
            i18n::translate("Kivo Download Manager {version} is available (released {date})."),
            {{"version", release.version}, {"date", release.date}});
        (void)label_with_hover(ui, o.x + 11, o.y + 24, shown, text, o.x + 429, "update-available");
    }
    line(ui, area, "update-line", shown);
}

void release_block(Ui& ui, const app::ProgramRelease& release, Vec2 o) {
    const std::string have = i18n::format_named(i18n::translate("You have version {version}."),
                                                {{"version", std::string(app::kProgramVersion)}});
    (void)short_label(ui, o.x + 11, o.y + 42, have, theme::theme_colour(TR::TextMuted), o.x + 429);
    line(ui, {{o.x + 11, o.y + 32}, {o.x + 429, o.y + 50}}, "update-have", have);
    const std::string_view whats_new = i18n::translate("What's new:");
    (void)caption_at(ui, o.x + 11, o.y + 66, whats_new, theme::theme_colour(TR::Text));
    line(ui, {{o.x + 11, o.y + 54}, {o.x + 429, o.y + 72}}, "update-whatsnew", whats_new);
    const Rect box{{o.x + 11, o.y + 74}, {o.x + 429, o.y + 206}};
    Painter p = ui.painter();
    paint_field_frame(p, mirror(box), FieldState::Disabled);
    const std::string notes = flatten_release_notes(release.notes);
    menu::read_only_text_area(ui, Id::of("update-notes"), box, notes, theme::theme_colour(TR::Text), kLine);
}

// The bottom row's left part, ending at `right`.
void row_left(Ui& ui, WindowModel& door, UpdateWindowState& s, Vec2 o, float row_y, float right) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    if (s.job) {
        const std::uint64_t done = s.job->progress.written.load(), total = s.job->progress.total.load();
        const bool installing = s.job->installing.load();
        const std::string caption =
            installing ? std::string(i18n::translate("Installing the update..."))
                       : i18n::format_named(
                             i18n::translate("Downloading the update... {percent}"),
                             {{"percent", total ? i18n::format_percent(double(done) / double(total), 0)
                                                : std::string()}});
        (void)caption_at(ui, o.x + 11, o.y + row_y + 9, caption, text);
        line(ui, {{o.x + 11, o.y + row_y - 3}, {o.x + right, o.y + row_y + 13}}, "update-progress", caption);
        const Rect bar{{o.x + 11, o.y + row_y + 15}, {o.x + right, o.y + row_y + 19}};
        const bool determinate = total && !installing;
        Painter p = ui.painter();
        paint_progress_bar(p, bar, determinate,
                           determinate ? float(std::min(1.0, double(done) / double(total))) : 0,
                           ui.input().time());
        if (!determinate) ui.ctx().request_repaint();
        return;
    }
    std::optional<std::string> status;
    if (s.install_failed)
        status = i18n::format_named(i18n::translate("The update couldn't be installed: {error}"),
                                    {{"error", app::update_failure_text(*s.install_failed)}});
    else if (s.handed_over)
        status = app::update_installed_text(*s.handed_over);
    if (status) {
        (void)show_fitted_label(ui, o.x + 11, o.y + row_y + 14, *status, text, o.x + right, "update-status");
        line(ui, {{o.x + 11, o.y + row_y + 2}, {o.x + right, o.y + row_y + 18}}, "update-status-line",
             *status);
        return;
    }
    const bool before = s.check_at_start;
    (void)check_box(ui, o.x + 11, o.y + row_y + 4, s.check_at_start,
                    i18n::translate("Check for updates at every start"), true, o.x + right);
    if (s.check_at_start != before)
        door.change_settings([on = s.check_at_start](model::Settings& set) { set.update_check = on; });
}

void start_download(WindowModel& door, UpdateWindowState& s, const app::ProgramRelease& release,
                    Context& ctx) {
    s.install_failed.reset();
    s.handed_over.reset();
    if (s.job) s.job->cancel = true;
    s.job = door.setup().start_program_update(release);
    ctx.request_repaint_after(std::chrono::milliseconds(200));
}

}  // namespace

UpdateOutcome update_dialog(Ui& ui, WindowModel& door, UpdateWindowState& s,
                            const std::optional<app::UpdateCheckResult>& check, Vec2 o, float height) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kUpdatesWidth);
    status_line(ui, check, o);
    const auto* release = check ? std::get_if<app::ProgramRelease>(&*check) : nullptr;
    if (release) release_block(ui, *release, o);
    const float row_y = height - 32;
    const bool failed = check && std::holds_alternative<app::CheckFailed>(*check);
    const bool installable =
        release && !s.install_failed && installable_file(*release, door.setup().install_kind());
    const bool running = s.job != nullptr;
    const bool installing = running && s.job->installing.load();
    std::string_view first;
    if (failed) first = "Retry";
    if (release) first = installable ? "Update now" : "Download";
    const std::string_view last = running ? "Cancel" : (release ? "Later" : "OK");
    std::vector<std::pair<std::string_view, float>> captions;
    if (!first.empty()) captions.emplace_back(i18n::translate(first), 73);
    captions.emplace_back(i18n::translate(last), 73);
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 429, 9, 150);
    const auto at = [&](const ButtonSlot& b) {
        return Rect::from_size({b.left, o.y + row_y}, {b.width, 21});
    };
    row_left(ui, door, s, o, row_y, std::min(slots.front().left - 8, o.x + 266) - o.x);
    bool first_acts = false;
    if (!first.empty()) {
        const ButtonKind kind = running && installable ? ButtonKind::Disabled : ButtonKind::Default;
        first_acts = push_button(ui, at(slots.front()), i18n::translate(first), kind, false).clicked() ||
                     (enter && kind != ButtonKind::Disabled);
    }
    const bool last_acts = push_button(ui, at(slots.back()), i18n::translate(last),
                                       installing      ? ButtonKind::Disabled
                                       : first.empty() ? ButtonKind::Default
                                                       : ButtonKind::Normal,
                                       false)
                               .clicked();
    if (first_acts && failed) {
        door.run(app::Command::plain(app::CommandKind::CheckUpdates));
        return UpdateOutcome::KeepOpen;
    }
    if (first_acts && installable) start_download(door, s, *release, ctx);
    if (first_acts && release && !installable) {
        door.main_window().open_web_address(release->page);
        return UpdateOutcome::PageOpened;
    }
    if (installing) return UpdateOutcome::KeepOpen;
    if (last_acts && running) {
        s.job->cancel = true;
        s.job.reset();
        return UpdateOutcome::KeepOpen;
    }
    if (last_acts || escape || (enter && first.empty())) return UpdateOutcome::Close;
    return UpdateOutcome::KeepOpen;
}

namespace {

Id state_key() {
    return Id::of(kUpdatesId).with("state");
}

bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Updates; };
    return std::erase_if(windows.waiting, asks) > 0;
}

// A finished job's outcome moved into the window: false when the program is to quit for the new copy.
bool take_job(WindowModel& door, UpdateWindowState& s) {
    if (!s.job) return true;
    std::optional<std::expected<app::UpdateInstalled, app::UpdateFailure>> outcome;
    {
        std::lock_guard lock(s.job->mutex);
        outcome.swap(s.job->outcome);
    }
    if (!outcome) return true;
    s.job.reset();
    if (!*outcome) {
        s.install_failed = outcome->error();
        return true;
    }
    if ((*outcome)->package) {
        s.handed_over = **outcome;
        return true;
    }
    door.quit();
    return false;
}

}  // namespace

void update_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<UpdateWindowState>>(state_key());
    const bool asked = asked_for(windows);
    // The automatic check's release opens the window only when a pop-up may show.
    auto& waiting = ctx.memory().get_or<std::optional<app::ProgramRelease>>(Id::of(kUpdatesId).with("offer"));
    if (std::optional<app::ProgramRelease> found = door.setup().take_update_offer())
        waiting = std::move(found);
    std::optional<app::ProgramRelease> offer;
    if (waiting && (open || may_show_popup(windows.hold, {kUpdateHoldKind, 0}, frame_time(windows))))
        offer = std::exchange(waiting, std::nullopt);
    if ((asked || offer) && !open) {
        open.emplace();
        open->check_at_start = door.settings()->update_check;
        ctx.request_repaint();
    }
    if (!open) return;
    if (asked) open->offered.reset();
    if (offer) open->offered = std::move(offer);
    if (!take_job(door, *open)) {
        open.reset();
        return;
    }
    if (open->job) ctx.request_repaint_after(std::chrono::milliseconds(100));
    const std::optional<app::UpdateCheckResult> check =
        open->offered ? std::optional<app::UpdateCheckResult>(*open->offered)
                      : door.setup().update_check_result();
    const bool tall = check && std::holds_alternative<app::ProgramRelease>(*check);
    const float height = tall ? kUpdatesTallHeight : kUpdatesShortHeight;
    const SecondaryWindow w{
        kUpdatesId, native_bidi_text(i18n::translate("Check for updates")), {kUpdatesWidth, height}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return update_dialog(ui, door, *open, check, {x, y}, height);
        },
        [](UpdateOutcome a) { return a != UpdateOutcome::KeepOpen; });
    if (frame.kept) return;
    const bool installing = open->job && open->job->installing.load();
    if (frame.closed && installing) return;  // the install step is not to be left halfway
    if (!frame.closed && frame.result == UpdateOutcome::KeepOpen) return;
    // Closing the window during a download cancels it.
    if (open->job) open->job->cancel = true;
    open.reset();
    ctx.request_repaint();
}

}  // namespace kzo::window
