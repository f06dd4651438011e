/*
 * Steps the consent question through its life, one call per frame. The question on show and a
 * one-frame pause live in the context's memory, so they outlast each call. A call first spends any
 * pause, then takes a question from the door if none is held, draws it, and hands the door an
 * answer once there is one.
 */
#include "app/window/dialogs/torrent/consent_window.hpp"

#include <optional>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

namespace {

Id state_key() {
    return Id::of(kConsentWindowId).with("question");
}

// Set in the frame of an answer: the window is left out of the next frame, which closes it, before the
// next question opens it again.
Id resting_key() {
    return Id::of(kConsentWindowId).with("resting");
}

}  // namespace

void torrent_consent_step(TorrentDoor& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& shown = ctx.memory().get_or<std::optional<app::ConsentQuestion>>(state_key());
    // Clearing through the reference ends the pause after one call; the repaint request brings the
    // next frame without waiting for input.
    if (bool& resting = ctx.memory().get_or<bool>(resting_key()); resting) {
        resting = false;
        ctx.request_repaint();
        return;
    }
    if (!shown) {
        shown = door.take_consent_request();
        if (!shown) return;
    }
    const app::ConsentQuestion& q = *shown;
    // Window and dialog share this extra height: 20 pt grown gives a 540 by 132 pt window, and
    // none known yet counts as 0.
    const float grown = grown_height(ctx, kConsentWindowId).value_or(0);
    const Vec2 size{kConsentWidth, kConsentHeight + grown};
    const SecondaryWindow w{kConsentWindowId, native_bidi_text(i18n::translate(q.title)), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return yes_no_dialog(ui, YesNoView{q.text, kConsentWindowId, grown},
                                 Rect::from_size({x, y}, {cw, size.y}));
        },
        [](YesNoAnswer a) { return a != YesNoAnswer::StillOpen; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == YesNoAnswer::StillOpen) return;
    // Closing the window declines, whatever the result holds.
    const bool yes = !frame.closed && frame.result == YesNoAnswer::Yes;
    const app::ConsentQuestion answered = std::move(*shown);
    // Moving the question out leaves the optional engaged, so without this reset the answered
    // question would show again. `q` refers into it and must not be read from here on.
    ctx.memory().get_or<std::optional<app::ConsentQuestion>>(state_key()).reset();
    ctx.memory().get_or<bool>(resting_key()) = true;
    door.answer_consent(answered, yes);
    ctx.request_repaint();
}

}  // namespace kzo::window
