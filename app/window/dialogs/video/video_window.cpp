/*
 * Runs the video page window frame by frame on one record kept in the context's memory. Each step
 * first takes the waiting requests, which may create or refill that record, then the results of
 * background work, and then draws the window and acts on its answer. The body draws the rows and
 * buttons and reduces clicks, keys and the large-playlist question to one of three answers. Only
 * an accepted answer writes options back, hands the page over and remembers the folder; accepted
 * and closed both drop the record.
 */
#include "app/window/dialogs/video/video_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::window {

namespace {

struct Pressed {
    bool now = false, later = false, cancel = false, helpers = false;
};

// The row is laid out first because the helpers button needs the left edge of the first slot.
// While download_block gives a reason, ready is false for the add buttons, and a non-empty hover
// text is shown on Download Now.
Pressed button_row(Ui& ui, const app::VideoPage& page, Vec2 o, float y) {
    Context& ctx = ui.ctx();
    const bool ready = !app::download_block(page).has_value();
    constexpr std::array<std::pair<std::string_view, float>, 3> kButtons{
        {{"Download Now", 105}, {"Later", 73}, {"Cancel", 73}}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, kButtons, o.x + 489, 8, 160);
    const auto at = [&](const ButtonSlot& s) { return Rect{{s.left, y}, {s.left + s.width, y + 21}}; };
    const AddButtons pressed = add_buttons(ui, {at(slots[0]), at(slots[1]), at(slots[2])}, ready, ready);
    const std::string hover = app::download_hover(page);
    hover_text_if(ctx, pressed.now, !hover.empty(), hover);
    const bool helpers = helpers_button(ui, o.x + 11, slots[0].left, y);
    return {pressed.now.clicked(), pressed.later, pressed.cancel, helpers};
}

// The order of the checks sets the priority: closing beats a block, a block beats any acceptance,
// and a fresh press beats an already answered question.
VideoAnswer outcome(app::VideoPage& page, const Pressed& pressed, bool enter, bool escape) {
    if (pressed.cancel) return VideoAnswer::Closed;
    // While a playlist's question is up, Escape does not close the page.
    if (escape && !(page.playlist && page.confirm_text)) return VideoAnswer::Closed;
    if (app::download_block(page)) {
        // A yes that meets a blocked page is dropped; kept, it would accept the page by itself in
        // a later frame once the block is gone.
        page.pending_accept.reset();
        return VideoAnswer::StillOpen;
    }
    if (pressed.now || pressed.later || enter) {
        // Enter alone counts as Download Now, but Later wins if both come in one frame.
        const bool start_now = !pressed.later;
        // When this holds the page open, the user's yes comes back in a later frame through
        // pending_accept.
        if (app::ask_many_downloads(page, start_now)) return VideoAnswer::StillOpen;
        page.start_now = start_now;
        return VideoAnswer::Accepted;
    }
    if (page.pending_accept) {
        // The optional being set is the yes, and the bool inside says which button was used: a
        // held false gives Accepted with start_now false. The exchange empties it, so one yes is
        // used once.
        page.start_now = *std::exchange(page.pending_accept, std::nullopt);
        return VideoAnswer::Accepted;
    }
    return VideoAnswer::StillOpen;
}

// The helpers as the probe found them; looked for anew (off the window thread) once they were forgotten.
void take_video_helpers(WindowModel& door, app::VideoPage& page, Context& ctx) {
    if (page.helpers) return;
    // The probe stays in the page, so later frames poll the same one instead of starting another.
    if (!page.helpers_probe) page.helpers_probe = door.videos().probe_helpers(kHelpersProbeWait);
    if (!door.videos().helpers_probed(*page.helpers_probe)) {
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    page.helpers = app::video_helpers_of(*page.helpers_probe);
    // With the probe cleared, a later reset of page.helpers starts a new look instead of reading
    // the old result again.
    page.helpers_probe.reset();
}

}  // namespace

// With the chapters and cut rows both wrapped and no sound shift, this gives 493 + 19 + 19 = 531.
float video_window_height(const app::VideoPage& page) {
    return kVideoHeight + sound_row_shift(page) + (page.chapters_wrapped ? 19.0f : 0.0f) +
           (page.cut_wrapped ? 19.0f : 0.0f);
}

VideoAnswer video_dialog(Ui& ui, WindowModel& door, app::VideoPage& page, Vec2 o) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kVideoWidth);
    take_video_helpers(door, page, ctx);
    video_top_rows(ui, door, page, o);
    if (page.playlist) {
        playlist_view(ui, *page.playlist, o.x, o.y, !page.install, o.x + 489);
        if (app::part_listing(*page.playlist)) ctx.request_repaint_after(std::chrono::milliseconds(250));
    } else {
        video_quality_list(ui, page, o);
        video_wide_error(ui, page, o);
    }
    // The option rows return the y at which the button row goes, so they must be drawn before it.
    const float bottom = video_option_rows(ui, page, o);
    const Pressed pressed = button_row(ui, page, o, bottom);
    if (pressed.helpers) door.request_window(app::named_window("helpers"));
    // Noted before outcome runs, so that only the frame that raises the question asks for the
    // extra repaint.
    const bool asking = page.confirm_text.has_value();
    const VideoAnswer answer = outcome(page, pressed, enter, escape);
    // The question shows in the next frame.
    if (!asking && page.confirm_text) ctx.request_repaint();
    return answer;
}

namespace {

Id state_key() {
    return Id::of(kVideoPageId).with("state");
}

app::VideoPageDefaults page_defaults(const WindowModel& door) {
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const bool one = settings->one_folder;
    const model::CategoryKind general{};
    const model::CategoryKind video{model::Category::Video, 0};
    const model::CategoryKind music{model::Category::Music, 0};
    app::VideoPageDefaults out;
    out.video_folder = display_path(door.main_window().category_folder(one ? general : video));
    // When the Music category was deleted, the audio folder stays at its default, even with one
    // folder for all.
    if (!app::is_builtin_deleted(*settings, music))
        out.audio_folder = display_path(door.main_window().category_folder(one ? general : music));
    out.settings = settings.get();
    return out;
}

// The VideoPage command, and the browser's video pages with their requests.
void take_requests(WindowModel& door, WindowsState& windows, Ui& root) {
    bool asked = false, browser = false;
    // Requests of the same kind collapse into one flag; those for other windows stay in the list.
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind == app::WindowKind::VideoPage)
            asked = true;
        else if (r.kind == app::WindowKind::Video)
            browser = true;
        else
            return false;
        return true;
    });
    if (asked) open_video_window(door, root, std::nullopt);
    if (!browser) return;
    // With several requests at once, each replaces the address of the one before, so the last one
    // is shown.
    for (ipc::IpcRequest& request : door.videos().take_video_page_requests())
        open_video_window(door, root, std::move(request));
}

// The confirmation of more than 500 entries, while asked.
void many_downloads_question(WindowsState& windows, Ui& root, app::VideoPage& page) {
    // Runs before the body in the same step, so a yes stored here can be accepted by outcome in
    // this very frame. No only clears the question, and Keep leaves it standing.
    if (!page.playlist || !page.confirm_text) return;
    switch (confirm_window(root, windows, *page.confirm_text, "Add many downloads")) {
        case ConfirmAnswer::Keep:
            return;
        case ConfirmAnswer::Yes:
            page.pending_accept = page.confirm_start_now;
            break;
        case ConfirmAnswer::No:
            break;
    }
    page.confirm_text.reset();
    root.ctx().request_repaint();
}

// The three option flags go back to the settings when they changed.
void write_back_options(WindowModel& door, const app::VideoPage& page) {
    const std::shared_ptr<const model::Settings> s = door.settings();
    // Unchanged flags return early, so the settings are not edited for nothing.
    if (s->video_chapters == page.embed_chapters && s->video_split_chapters == page.split_chapters &&
        s->video_cover == page.cover)
        return;
    door.change_settings([&](model::Settings& edit) {
        edit.video_chapters = page.embed_chapters;
        edit.video_split_chapters = page.split_chapters;
        edit.video_cover = page.cover;
    });
}

}  // namespace

app::VideoPage* open_video_page(Context& ctx) {
    auto* open = ctx.memory().get_mut<std::shared_ptr<app::VideoPage>>(state_key());
    // Null has two causes: no slot was ever made, or closing emptied the pointer and left the slot
    // behind.
    return open != nullptr ? open->get() : nullptr;
}

void open_video_window(WindowModel& door, Ui& root, std::optional<ipc::IpcRequest> request) {
    // Shared: the record holds a running listing, which cannot be copied.
    auto& open = root.ctx().memory().get_or<std::shared_ptr<app::VideoPage>>(state_key());
    if (!open) {
        open =
            std::make_shared<app::VideoPage>(app::video_page_state(page_defaults(door), std::move(request)));
        open->helpers_probe = door.videos().probe_helpers(kHelpersProbeWait);
    } else if (request) {
        // Only what belongs to the request is taken from the fresh state; the rest of the open
        // record, such as its option flags, stays as the user left it.
        app::VideoPage fresh = app::video_page_state(page_defaults(door), std::move(request));
        open->opened_with = std::move(fresh.opened_with);
        open->opened_address = fresh.opened_address;
        open->address = std::move(fresh.address);
        open->start_request = fresh.start_request;
        // A request with no directory, or one of spaces only, leaves the folder already chosen in
        // place.
        if (open->opened_with.dir && !platform::trim_unicode_space(*open->opened_with.dir).empty())
            open->folder = std::move(fresh.folder);
        open->lookup_on_open = true;
    }
    root.ctx().request_repaint();
}

void video_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // Must come before the record is fetched, so that a window opened by a request is drawn in the
    // same frame.
    take_requests(door, windows, root);
    auto* open = ctx.memory().get_mut<std::shared_ptr<app::VideoPage>>(state_key());
    if (open == nullptr || !*open) return;
    // Held for the frame: closing the window below drops the memory's share.
    const std::shared_ptr<app::VideoPage> held = *open;
    app::VideoPage& page = *held;
    app::take_video_page_results(page);
    // Its helpers window may have changed the programs: looked for again, as after an install from here.
    if (helpers_window_closed(ctx, kVideoHelpersId)) page.helpers.reset();
    many_downloads_question(windows, root, page);
    const Vec2 size{kVideoWidth, video_window_height(page)};
    const SecondaryWindow w{kVideoPageId, native_bidi_text(i18n::translate("Download video from a page")),
                            size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float /*cw*/, float x, float y) {
            return video_dialog(ui, door, page, {x, y});
        },
        [](VideoAnswer a) { return a != VideoAnswer::StillOpen; });
    if (frame.kept) return;
    if (frame.closed || frame.result == VideoAnswer::Closed) {
        open->reset();
        ctx.request_repaint();
        return;
    }
    if (frame.result != VideoAnswer::Accepted) return;
    // Reached only on acceptance, so options changed in a page that is then cancelled are not
    // saved.
    write_back_options(door, page);
    // The same trimmed and expanded folder goes to the download and to the remembered category.
    const std::filesystem::path folder = app::expand_user_folder(platform::trim_unicode_space(page.folder));
    door.videos().add_video_go(page, folder);
    // The folder is remembered for Video, Music for a sound-only choice, General under one folder for all.
    const bool sound = app::selected_choice_kind(page) == app::ChoiceKind::Sound;
    const model::CategoryKind kind = door.settings()->one_folder ? model::CategoryKind{}
                                     : sound                     ? model::CategoryKind{model::Category::Music}
                                             : model::CategoryKind{model::Category::Video};
    remember_last_folder(door, kind, folder);
    open->reset();
    ctx.request_repaint();
}

}  // namespace kzo::window
