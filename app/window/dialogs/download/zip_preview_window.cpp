/*
 * Connects a Download File Info window with its look inside a remote ZIP and with the preview
 * opened from it. The look, the pick and the open preview all live in FileInfoState:
 * follow_zip_look keeps the first two in step with the address, zip_preview_window fills the
 * third, and zip_preview_step draws it and writes an OK back into the pick. Both ways of getting a
 * listing end in a ZipListingSlot, so the preview takes them up by the same path.
 */
#include "app/window/dialogs/download/zip_preview_window.hpp"

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kZipPreviewBase = "zip-preview";

app::ZipReadAsk read_ask(const FileInfoState& s) {
    app::ZipReadAsk ask;
    ask.address = s.address;
    ask.request = s.request;
    // The size is passed on only when the probe found one; otherwise the field keeps its default.
    if (s.probe == ProbeState::Sized) ask.size = s.size;
    ask.no_debrid = s.skip_service;
    ask.allowed = s.certificates;
    return ask;
}

bool probe_answered(const FileInfoState& s) {
    // No look through a certificate the user did not let through.
    return s.probe != ProbeState::Running && !s.cert_prompt && !s.cert_refused;
}

void apply_ok(FileInfoState& s) {
    if (s.zip_preview->view == ZipPreviewView::Listed)
        s.zip_pick = app::zip_pick_of(s.zip_preview->rows);
    else
        s.zip_pick.reset();
}

}  // namespace

bool zip_pick_applies(const FileInfoState& s) {
    return app::is_http_zip(save_as_path(s), s.address);
}

void follow_zip_look(WindowModel& door, FileInfoState& s) {
    const bool applies = zip_pick_applies(s);
    if (!applies) {
        // The address is forgotten too, so a Save As changed back to a ZIP starts a new look at
        // the same address.
        s.zip_look_address.reset();
        s.zip_look.reset();
        s.zip_pick.reset();
    } else if (probe_answered(s) && s.zip_look_address != s.address) {
        // The pick named files of the archive at the previous address.
        s.zip_pick.reset();
        // Recording the address makes the comparison above fail on the next frame, which keeps it
        // to one look per address.
        s.zip_look_address = s.address;
        s.zip_look = door.file_info().look_inside_zip(read_ask(s));
    }
    s.zip_status = app::zip_look_status(applies, s.zip_look.get());
}

ZipLookReady start_zip_look(const FileInfoState& s) {
    if (!s.zip_look) return ZipLookReady::Nothing;
    std::lock_guard lock(s.zip_look->mutex);
    // A failed look counts as Looking as well: it has an answer, but no listing to open.
    if (!s.zip_look->answer || !s.zip_look->answer->has_value()) return ZipLookReady::Looking;
    return ZipLookReady::Open;
}

std::string zip_preview_id(std::uint32_t number) {
    return numbered_title(number, kZipPreviewBase);
}

void zip_preview_window(WindowModel& door, FileInfoState& s, std::uint64_t first_ticks) {
    ZipPreviewState p;
    p.window_id = zip_preview_id(s.number);
    p.file_name = save_as_path(s).filename().string();
    if (s.zip_pick) p.previous_pick = s.zip_pick->names;
    p.first_ticks = first_ticks;
    p.slot = std::make_shared<app::ZipListingSlot>();
    if (std::optional<extract::ZipListing> listed =
            s.zip_look ? app::look_listing(*s.zip_look) : std::nullopt)
        p.slot->answer = std::move(*listed);
    else
        p.slot = door.file_info().read_zip_preview(read_ask(s));
    s.zip_preview = std::move(p);
}

void zip_preview_step(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    if (!s.zip_preview) return;
    take_zip_listing(*s.zip_preview, door.settings()->regional);
    const std::string id = s.zip_preview->window_id;
    const SecondaryWindow window{id, native_bidi_text(i18n::translate("Zip preview")), kZipPreviewSize, false,
                                 cascade_step(s.number)};
    const auto frame = run_secondary_window(
        root, windows, window,
        [&](Ui& ui, float, float x, float y) {
            return show_zip_preview(*s.zip_preview, ui, Rect::from_size({x, y}, kZipPreviewSize));
        },
        [](ZipPreviewOutcome o) { return o != ZipPreviewOutcome::StillOpen; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == ZipPreviewOutcome::StillOpen) return;
    // Must come before the reset below, because the pick is built from the preview's rows. A
    // closed window skips it and leaves the pick alone.
    if (!frame.closed && frame.result == ZipPreviewOutcome::Ok) apply_ok(s);
    s.zip_preview.reset();
    // On the next pass zip_preview_step returns at its first line and no longer asks for the
    // window.
    root.ctx().request_repaint();
}

}  // namespace kzo::window
