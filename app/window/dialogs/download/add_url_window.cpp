#include "app/window/dialogs/download/add_url_window.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/add_url_dialog.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/platform/x11_clipboard.hpp"

namespace kzo::window {

namespace {

struct AddUrlWindow {
    std::optional<AddUrlState> open;
    std::shared_ptr<app::ClipboardLatest> latest = std::make_shared<app::ClipboardLatest>();
    std::shared_ptr<x11::ClipboardReader> reader;  // made on the first opening under an X display
};

Id window_key() {
    return Id::of("add-url-window");
}

// Only a window on an X display has a clipboard to read (the harness has none).
void ask_clipboard(AddUrlWindow& w, Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    if (info == nullptr || info->native.window == 0 || !display || display->empty()) return;
    if (!w.reader)
        w.reader = std::make_shared<x11::ClipboardReader>(
            *display, x11::kClipboardLimit, [handle = ctx.handle()] { handle.request_repaint(); });
    (void)w.reader->take();  // an answer to an earlier opening is not this one's
    w.reader->request();
}

void open_afresh(WindowModel& door, AddUrlWindow& w, Context& ctx) {
    w.open = new_add_url_state(door.settings()->url_history, app::offer_next_clipboard_entry(w.latest));
    ask_clipboard(w, ctx);
    ctx.request_repaint();
}

}  // namespace

std::shared_ptr<app::ClipboardLatest> add_url_clipboard(Context& ctx) {
    AddUrlWindow* w = ctx.memory().get_mut<AddUrlWindow>(window_key());
    if (w == nullptr || !w->open) return nullptr;
    return w->latest;
}

void add_url_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    AddUrlWindow& w = ctx.memory().get_or<AddUrlWindow>(window_key());
    // Each request starts the window afresh from what it reads then (the history, the clipboard), an open
    // one too.
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::AddUrl; };
    if (std::erase_if(windows.waiting, asks) > 0) open_afresh(door, w, ctx);
    if (!w.open) return;
    if (w.reader)
        if (auto read = w.reader->take()) w.latest->store(read->text_or_none());
    (void)take_clipboard_offer(*w.open);
    const bool ticked = w.open->use_authorization;
    suggest_site_login(*w.open, door.settings()->site_logins);
    if (ticked != w.open->use_authorization) ctx.request_repaint();  // the boxes show it in the next pass
    const SecondaryWindow window{
        kAddUrlId, native_bidi_text(i18n::translate("Enter new address to download")), kAddUrlWindowSize};
    AddUrlState& state = *w.open;
    const auto frame = run_secondary_window(
        root, windows, window,
        [&](Ui& ui, float cw, float x, float y) { return add_url_dialog(ui, state, x, y, cw); },
        [](const AddUrlOutcome& o) { return o.kind != AddUrlOutcome::Kind::Pending; });
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == AddUrlOutcome::Kind::Pending) return;
    const std::optional<AddUrlOutcome> answer =
        frame.closed ? std::nullopt : std::optional<AddUrlOutcome>(frame.result);
    w.open.reset();
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
    if (!answer || answer->kind != AddUrlOutcome::Kind::Accepted) return;
    if (auto gallery = app::gallery_window_for(answer->address))
        door.request_window(*gallery);
    else
        door.file_info().add_entered_address(answer->address, answer->credentials);
}

}  // namespace kzo::window
