/*
 * Draws the Helpers window, with a row for each of three tools and one for the JavaScript runtime,
 * and runs it under two ids, one for video and one for gallery helpers. Each frame takes the
 * waiting requests, collects finished work into the window's state, then draws from that state.
 * Clicks and chosen files do no work themselves: they hand a job to the door and keep its result
 * slot in the state. The state lives in the UI's memory under the window's id until the window
 * closes, which is then reported once. Positions are written left to right and mirrored when
 * painted.
 */
#include "app/window/dialogs/helpers/helpers_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/marks.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using app::HelpersJob;
using tools::ToolKind;
using JobKind = HelpersJob::Kind;

// Also the end of the separators, which start at 14 and are 472 wide, so the two have to change
// together.
constexpr float kRight = 486;  // pt from the content's left: where the rows' texts and buttons end

struct RowLook {
    std::string_view name;
    std::string_view install;
    std::string_view icon;
};
// A row's index is cast to ToolKind and also picks its entry among the scan's own copies, so the
// order here has to match that enum. Index 3 is the JavaScript runtime, which has a row function
// of its own.
constexpr std::array<RowLook, 4> kRows{{{"yt-dlp", "Install yt-dlp", "helper-video"},
                                        {"ffmpeg", "Install ffmpeg", "helper-merge"},
                                        {"gallery-dl", "Install gallery-dl", "helper-gallery"},
                                        {"Node.js", "Install Node.js", "helper-script"}}};

// Holds references to the door and the window's state and is built anew for each frame, so it must
// not outlive one.
struct Frame {
    Ui& ui;
    WindowModel& door;
    app::HelpersWindowState& s;
    std::string_view window_id;
    Vec2 o;
    std::int64_t now;
};

// Translates first and fills in the values afterwards, so the lookup uses the text with its
// placeholders and a translation may put them in another order.
std::string named(std::string_view text, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(text), values);
}

// The role "helper-status" in row 1 gives "helper-status-1", so the same line in different rows
// has different keys.
std::string row_key(std::string_view role, std::size_t row) {
    return std::string(role) + "-" + std::to_string(row);
}

// The window's id is part of the key, since two Helpers windows can be open and a chosen file has
// to return to the one that asked. ask_for_file and take_picks must build the same key; for row 1
// it ends in "helper-ffmpeg".
std::string pick_key(std::string_view window_id, std::size_t row) {
    return std::string(window_id) + "/" +
           (row == 3 ? std::string("helper-js-runtime") : "helper-" + std::string(kRows[row].name));
}

// The job asked for through the door; the slot goes where the window shows it.
app::HelperJobSlot start(Frame& f, HelpersJob job) {
    auto slot = std::make_shared<app::ResultSlot<app::JobDone>>(f.door.repaint());
    f.door.setup().start_helpers_job(std::move(job), slot);
    // A new job clears the last failure, so an old error does not stand beside work just begun.
    f.s.failure.reset();
    f.ui.ctx().request_repaint();
    return slot;
}

// The tool is kept beside the slot because the three program rows share one pick_job and one
// install_job. Assigning replaces whatever the field held before.
void start_kind_job(Frame& f, app::KindJob& into, JobKind kind, ToolKind tool,
                    std::filesystem::path file = {}) {
    into = {tool, start(f, HelpersJob::of(kind, {tool}, std::move(file)))};
}

// Rows are 78 pt apart: row 0 starts at 8 and row 3 at 8 + 234 = 242 from the content's top.
float row_top(Vec2 o, std::size_t row) {
    return o.y + 8 + 78 * static_cast<float>(row);
}

void paint_icon(Ui& ui, Vec2 o, float y, std::string_view icon) {
    const auto which = outline_icon_of_name(icon);
    // An unknown icon name leaves the place empty; the rest of the row is drawn all the same.
    if (!which) return;
    const float ppp = ui.ctx().ppp(ui.viewport());
    // Rounds to whole device pixels so the edges stay sharp. At 1.25 pixels per point and an
    // origin of 0, the left edge at 14 pt is 17.5 px and goes to 18, and the right edge goes from
    // 47.5 to 48, which keeps the width of 30 px.
    const auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
    const Rect at{{snap(o.x + 14), snap(y + 4)}, {snap(o.x + 38), snap(y + 28)}};
    Painter p = ui.painter();
    paint_outline_icon(ui, p, *which, mirror(at), true);
}

// The row's name in bold; the x where the update line may start.
float paint_name(Ui& ui, Vec2 o, float y, std::size_t row, std::string_view name) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const auto block = layout_text(ctx, ui_font_bold(), name, theme::theme_colour(TR::Text));
    const float width = block->rect.width();
    // Mirrored, the point at 46 becomes the name's right edge, so the width is taken off to get
    // the left one.
    const float left = mirror_axis() ? mirror_x(o.x + 46) - width : o.x + 46;
    const Rect at = paint_text_block(ctx, p, left, y + 16, block, theme::theme_colour(TR::Text));
    readable_text(ui, at, row_key("helper-name", row), name);
    // Given in left-to-right coordinates even when mirrored, like the positions the callers work
    // with. A name 60 wide gives 46 + 60 + 10 = 116.
    return o.x + 46 + width + 10;
}

// The drawn text may be cut to end by right, while the readable text gets the whole line.
void muted_line(Ui& ui, float x, float y, std::string_view text, float right, const std::string& key) {
    const Rect at = elided_text(ui, x, y, text, text, theme::theme_colour(TR::TextMuted), right, key);
    readable_text(ui, at, key, text);
}

// A click on a disabled button counts for nothing. access_name serves captions that repeat from
// row to row, such as "Update", by naming the tool as well; when it is empty nothing is set.
bool pressed(Ui& ui, Rect r, std::string_view caption, bool enabled, std::string_view access_name = {}) {
    const Response response =
        push_button(ui, r, caption, enabled ? ButtonKind::Normal : ButtonKind::Disabled, false);
    if (!access_name.empty()) a11y_text(ui.ctx(), response.id, access_name);
    return enabled && response.clicked();
}

// Asks by tools folder and not by this window's jobs, so an install begun from the other Helpers
// window counts too.
bool install_running(const app::HelpersWindowState& s, ToolKind kind) {
    return app::update_progress_line(s.view.tools_folder, kind).has_value();
}

// The own copy's update line beside the name: its text, and "Go back to {version}" and "Update" while an
// own copy is there.
void update_line(Frame& f, float y, float left, std::size_t row, const std::optional<std::string>& text) {
    Context& ctx = f.ui.ctx();
    const auto kind = static_cast<ToolKind>(row);
    // Shrinks as buttons are placed from the right, and the text gets what is left. With an Update
    // 80 wide and a Go back 130 wide, they span 406 to 486 and 270 to 400, and the text has to end
    // by 262.
    float right = f.o.x + kRight;
    // Null until a scan has come in; up to then the line has no buttons.
    const app::OwnCopyState* own = f.s.view.scan ? &f.s.view.scan->own[row] : nullptr;
    if (own != nullptr && own->installed) {
        const bool enabled = !app::helpers_busy(f.s) && !install_running(f.s, kind);
        const std::string_view update = i18n::translate("Update");
        const float wu = caption_button_width(ctx, "Update", 80);
        const Rect update_at = Rect::from_size({f.o.x + kRight - wu, y + 4}, {wu, 21});
        const std::string_view name = kRows[row].name;
        // pressed comes first in the condition because it also draws the button; with the folder
        // tested first, the button would vanish while there is no tools folder.
        if (pressed(f.ui, update_at, update, enabled, named("Update {name}", {{"name", name}})) &&
            f.s.view.tools_folder)
            f.s.update_job = start(f, HelpersJob::of(JobKind::Updates, {kind}));
        right = update_at.min.x - 8;
        if (own->previous) {
            const std::string back = named("Go back to {version}", {{"version", own->previous->version}});
            const float wb = std::min(caption_button_width(ctx, back, 130), 200.0f);
            // Starts no further left than the end of the name, however little room a long name
            // leaves.
            const Rect back_at = Rect::from_size({std::max(update_at.min.x - 6 - wb, left), y + 4}, {wb, 21});
            const std::string access = named("Go back to {version} of {name}",
                                             {{"version", own->previous->version}, {"name", name}});
            if (pressed(f.ui, back_at, back, enabled, access) && f.s.view.tools_folder)
                f.s.update_job = start(f, HelpersJob::of(JobKind::GoBack, {kind}));
            right = back_at.min.x - 8;
        }
    }
    if (text) muted_line(f.ui, left, y + 16, *text, right, row_key("helper-update", row));
}

// The row's two buttons in their nominal slots, widened for a long caption within the row.
std::pair<Rect, Rect> row_buttons(Context& ctx, Vec2 o, float y, std::string_view first,
                                  std::string_view second) {
    // Each button is at least 180 and at most 260 wide. With both at 180 the second starts at 234;
    // a first one of 240 pushes it to 46 + 240 + 8 = 294.
    const float w1 = std::min(std::max(180.0f, caption_button_width(ctx, first, 180)), 260.0f);
    const float w2 = std::min(std::max(180.0f, caption_button_width(ctx, second, 180)), 260.0f);
    const float x2 = std::min(std::max(o.x + 234, o.x + 46 + w1 + 8), o.x + kRight - w2);
    return {Rect::from_size({o.x + 46, y + 46}, {w1, 21}), Rect::from_size({x2, y + 46}, {w2, 21})};
}

// Starts the chooser and returns without a file; take_picks picks up the answer in a later frame.
void ask_for_file(Frame& f, std::size_t row, std::string title) {
    host::FileDialogRequest request;
    request.chooser.kind = platform::ChooserKind::Open;
    request.chooser.title = std::move(title);
    (void)host::start_file_dialog(f.ui, pick_key(f.window_id, row), std::move(request));
}

// Draws one of the first three rows and turns its clicks into jobs. What the row says and allows
// comes from a single helper_row_facts result, so status, update line and buttons agree within a
// frame.
void program_row(Frame& f, std::size_t row) {
    const auto kind = static_cast<ToolKind>(row);
    const float y = row_top(f.o, row);
    const std::string_view name = kRows[row].name;
    paint_icon(f.ui, f.o, y, kRows[row].icon);
    const float left = paint_name(f.ui, f.o, y, row, name);
    const app::HelperRowFacts facts = app::helper_row_facts(f.s, kind, f.now);
    muted_line(f.ui, f.o.x + 46, y + 36, facts.status, f.o.x + kRight, row_key("helper-status", row));
    update_line(f, y, left, row, facts.update);
    const bool missing = facts.program == app::RowProgram::Missing;
    const std::string_view other = i18n::translate("Use another program...");
    const std::string_view second = i18n::translate(missing ? kRows[row].install : "Use KZO's own copy");
    const auto [first_at, second_at] = row_buttons(f.ui.ctx(), f.o, y, other, second);
    if (pressed(f.ui, first_at, other, !facts.busy,
                named("Use another program for {name}...", {{"name", name}})))
        ask_for_file(f, row, named("Choose {name}", {{"name", name}}));
    const bool own_copy = facts.program == app::RowProgram::OwnCopy;
    // "Install ffmpeg" already names its tool, so the missing case needs no separate name.
    const std::string access =
        missing ? std::string() : named("Use KZO's own copy of {name}", {{"name", name}});
    if (pressed(f.ui, second_at, second, !facts.busy && !own_copy, access) && f.s.view.tools_folder) {
        // A program chosen by the user gives way by dropping that choice; in the other cases the
        // own copy is installed.
        if (facts.program == app::RowProgram::UsersOwn)
            start_kind_job(f, f.s.pick_job, JobKind::DropChoice, kind);
        else
            start_kind_job(f, f.s.install_job, JobKind::Install, kind);
    }
    Painter p = f.ui.painter();
    etched_separator(p, f.o.x + 14, f.o.y + 82 + 78 * static_cast<float>(row), 472);
}

// Works like the buttons of a program row, but with slots for the runtime alone, so its jobs do
// not replace those of the three tools.
void runtime_buttons(Frame& f, float y, const app::RuntimeRowFacts& facts) {
    const bool none = facts.program == app::RuntimeRow::None;
    const std::string_view other = i18n::translate("Use another program...");
    const std::string_view second = i18n::translate(none ? "Install Node.js" : "Use KZO's own copy");
    const auto [first_at, second_at] = row_buttons(f.ui.ctx(), f.o, y, other, second);
    if (pressed(f.ui, first_at, other, !facts.busy,
                i18n::translate("Use another program as the JavaScript runtime...")))
        ask_for_file(
            f, 3,
            std::string(i18n::translate("Choose a JavaScript runtime (Node.js, Deno, QuickJS or Bun)")));
    // Off while the system's runtime or the own Node.js is in use; usable with none found or with
    // one the user chose.
    const bool enabled =
        !facts.busy && facts.program != app::RuntimeRow::Systems && facts.program != app::RuntimeRow::OwnNode;
    const std::string access =
        none ? std::string() : named("Use KZO's own copy of {name}", {{"name", "Node.js"}});
    if (!pressed(f.ui, second_at, second, enabled, access) || !f.s.view.tools_folder) return;
    if (facts.program == app::RuntimeRow::Chosen)
        f.s.runtime_pick_job = start(f, HelpersJob::of(JobKind::DropChoice, {ToolKind::JsRuntime}));
    else
        f.s.runtime_install_job = start(f, HelpersJob::of(JobKind::Install, {ToolKind::JsRuntime}));
}

void runtime_row(Frame& f) {
    const float y = row_top(f.o, 3);
    paint_icon(f.ui, f.o, y, kRows[3].icon);
    const std::string title(i18n::translate("JavaScript runtime (for YouTube)"));
    const float left = paint_name(f.ui, f.o, y, 3, title);
    const app::RuntimeRowFacts facts = app::runtime_row_facts(f.s, f.now);
    // The own Node.js can be updated or taken back, so it gets the update line, without a text;
    // otherwise the space says what the runtime is for.
    if (facts.program == app::RuntimeRow::OwnNode)
        update_line(f, y, left, 3, std::nullopt);
    else
        muted_line(f.ui, left, y + 16, i18n::translate("lets yt-dlp list all of YouTube's qualities"),
                   f.o.x + kRight, row_key("helper-what", 3));
    muted_line(f.ui, f.o.x + 46, y + 36, facts.status, f.o.x + kRight, row_key("helper-status", 3));
    runtime_buttons(f, y, facts);
    Painter p = f.ui.painter();
    etched_separator(p, f.o.x + 14, f.o.y + 324, 472);
}

// The files chosen in the window's choosers, each checked by a job of its own.
void take_picks(Frame& f) {
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        std::optional<std::filesystem::path> file = host::take_pick_answer(f.ui, pick_key(f.window_id, row));
        // The answer has been taken by now, so a file chosen while there is no tools folder is
        // dropped and does not turn up in a later frame.
        if (!file || !f.s.view.tools_folder) continue;
        const auto kind = static_cast<ToolKind>(row);
        if (kind == ToolKind::JsRuntime)
            f.s.runtime_pick_job = start(f, HelpersJob::of(JobKind::Choose, {kind}, std::move(*file)));
        else
            start_kind_job(f, f.s.pick_job, JobKind::Choose, kind, std::move(*file));
    }
}

void message_line(Frame& f, float right) {
    if (!f.s.failure) return;
    // Worded as it is drawn, so a change of language shows at once.
    const std::string message = app::helper_failure_text(*f.s.failure);
    Painter p = f.ui.painter();
    paint_status_mark(f.ui, p, f.o.x + 14, f.o.y + 373, StatusMark::Fail);
    const Rect at = label_with_hover(f.ui, f.o.x + 34, f.o.y + 385, message, theme::theme_colour(TR::Error),
                                     right, "helper-error");
    readable_text(f.ui, at, "helpers-error", message);
}

// The switch, the message line and the bottom buttons; true when Close was pressed.
bool bottom_rows(Frame& f) {
    const bool tools = f.s.view.tools_folder.has_value();
    // A local copy that the box may flip; its difference from was is the click. The new value goes
    // to the job and not into the state.
    bool on = app::auto_updates_shown(f.s);
    const bool was = on;
    // While a write runs the box keeps what the file holds; the next scan shows what was saved.
    (void)check_box(f.ui, f.o.x + 14, f.o.y + 332, on, "Keep KZO's helpers up to date automatically",
                    tools && !f.s.auto_job);
    if (on != was && tools && !f.s.auto_job)
        f.s.auto_job = start(f, HelpersJob::of(JobKind::AutoSwitch, {}, {}, on));
    const std::array<std::pair<std::string_view, float>, 2> captions{
        {{"Check for updates", 123}, {"Close", 77}}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(f.ui, captions, f.o.x + 490, 6, 240);
    // The first slot is the leftmost button, so a long message ends 8 pt before it.
    message_line(f, slots[0].left - 8);
    // With no tool to update, the button is off. It is off too while this window is busy or an
    // install runs on the same tools folder.
    const std::vector<ToolKind> kinds = app::kinds_to_update(f.s);
    const bool can_check =
        !kinds.empty() && !app::helpers_busy(f.s) && !app::any_install_running(f.s.view.tools_folder);
    const auto at = [&](const ButtonSlot& slot) {
        return Rect::from_size({slot.left, f.o.y + 370}, {slot.width, 21});
    };
    if (pressed(f.ui, at(slots[0]), i18n::translate("Check for updates"), can_check) && tools)
        f.s.update_job = start(f, HelpersJob::of(JobKind::Updates, kinds));
    return push_button(f.ui, at(slots[1]), i18n::translate("Close"), ButtonKind::Default, true).clicked();
}

}  // namespace

bool helpers_window(Ui& ui, WindowModel& door, app::HelpersWindowState& state, std::string_view window_id,
                    Vec2 o, std::int64_t now) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kHelpersWidth);
    Frame f{ui, door, state, window_id, o, now};
    // Comes before the rows, so that a job started for a chosen file is already in the state when
    // they work out what to show.
    take_picks(f);
    for (std::size_t row = 0; row < 3; ++row) program_row(f, row);
    runtime_row(f);
    const bool close = bottom_rows(f);
    return close || escape || enter;
}

namespace {

// One state per window id, so the video and the gallery window keep their jobs and messages apart.
Id state_key(std::string_view window_id) {
    return Id::of(window_id).with("state");
}

// Takes the named requests meant for the two Helpers windows out of the waiting list and leaves
// the rest there. The name "helpers" stands for the video window.
void take_requests(WindowModel& door, WindowsState& windows, Ui& root) {
    std::vector<std::string_view> asked;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Named) return false;
        if (r.name == "helpers" || r.name == kVideoHelpersId)
            asked.push_back(kVideoHelpersId);
        else if (r.name == kGalleryHelpersId)
            asked.push_back(kGalleryHelpersId);
        else
            return false;
        return true;
    });
    for (std::string_view id : asked) {
        // Shared: the state's scan channel is not to be copied.
        auto& open = root.ctx().memory().get_or<std::shared_ptr<app::HelpersWindowState>>(state_key(id));
        // A request for an open window finds the pointer set and keeps the state, so jobs under
        // way and their slots survive it.
        if (!open) open = std::make_shared<app::HelpersWindowState>(door.setup().new_helpers_window());
        root.ctx().request_repaint();
    }
}

void run_helpers_window(WindowModel& door, WindowsState& windows, Ui& root, std::string_view id) {
    Context& ctx = root.ctx();
    auto* open = ctx.memory().get_mut<std::shared_ptr<app::HelpersWindowState>>(state_key(id));
    // Nothing is stored before the first request, and the stored pointer is empty after a close.
    if (open == nullptr || !*open) return;
    app::HelpersWindowState& s = **open;
    // A result is the time after which the work wants another look; without this repaint an idle
    // window might not come back to it.
    if (const auto again = door.setup().collect_helpers_work(s)) ctx.request_repaint_after(*again);
    const std::int64_t now = tools::read_unix_time();
    const SecondaryWindow w{
        id, native_bidi_text(i18n::translate("Helpers")), {kHelpersWidth, kHelpersHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return helpers_window(ui, door, s, id, {x, y}, now);
        },
        [](bool close) { return close; });
    if (frame.kept) return;
    // A close comes from the window itself or as the result of helpers_window; with neither, the
    // state stays.
    if (!frame.closed && !frame.result) return;
    // Workers still running finish on their own; their slots go with the last reference.
    open->reset();
    // Left for helpers_window_closed to pick up. s refers into the state just let go, so it must
    // not be used from here on.
    ctx.memory().get_or<bool>(Id::of(id).with("closed")) = true;
    ctx.request_repaint();
}

}  // namespace

// Reports each close once: the exchange sets the flag back, so a second call gives false until the
// window closes again. It is false too when the window has not been closed yet.
bool helpers_window_closed(Context& ctx, std::string_view id) {
    bool* closed = ctx.memory().get_mut<bool>(Id::of(id).with("closed"));
    return closed != nullptr && std::exchange(*closed, false);
}

// Requests come first, so a window asked for is run in this same frame.
void helpers_windows_step(WindowModel& door, WindowsState& windows, Ui& root) {
    take_requests(door, windows, root);
    run_helpers_window(door, windows, root, kVideoHelpersId);
    run_helpers_window(door, windows, root, kGalleryHelpersId);
}

}  // namespace kzo::window
