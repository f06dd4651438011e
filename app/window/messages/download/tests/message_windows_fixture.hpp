/*
 * Provides callable openers that a test runs once per pass. Each reads the height recorded so far,
 * sizes its native window from it, runs the body inside show_dialog and leaves the outcome in
 * public fields. An answer is not cleared by later passes, so a test that tries several inputs
 * needs a fresh object for each.
 */
#pragma once
// The message windows as their openers show them: a notice with `ok_dialog` and a question with
// `yes_no_dialog`, each in its own native window through the dialog host, sized from its base height plus
// what the body recorded.

#include <algorithm>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/host/viewport_builder.hpp"

namespace kzo::window::dialog_testing {

// The size given here also goes into the dialog request; both come from one variable in the
// openers, so they cannot disagree.
inline WindowBuilder builder_for(const std::string& title, Vec2 size) {
    WindowBuilder b = viewport_builder();
    b.title = title;
    b.inner_size = size;
    b.kind = WindowKind::Dialog;
    b.resizable = false;
    return b;
}

struct Notice {
    std::string title = "Kivo Download Manager";
    std::string message = "The file could not be moved.";
    float width = 260;
    std::optional<OkAnswer> answer;
    bool closed = false;
    Vec2 asked;  // the inner size the opener asked for in the last pass

    // The window id, the growth lookup and the body's window_id all use this one name. With two
    // different names the height would be recorded under one and looked up under the other.
    ViewportId id() const { return dialog_window_id("notice"); }
    float height(Context& ctx) const { return 80 + grown_height(ctx, "notice").value_or(0); }
    void operator()(Ui& root) {
        Context& ctx = root.ctx();
        // Read before the body runs, so growth recorded in this pass changes the size from the
        // next one: three lines ask for 80 now and 106 then.
        const float grown = grown_height(ctx, "notice").value_or(0);
        const Vec2 size{width, 80 + grown};
        const std::string shown = native_bidi_text(title);
        const auto frame = show_dialog(root, "notice", builder_for(shown, size), dialog_request(shown, size),
                                       [&](Ui& ui, float cw, float x, float y) {
                                           return ok_dialog(ui, OkView{message, width, "notice", grown},
                                                            Rect::from_size({x, y}, {cw, size.y}));
                                       });
        asked = size;
        closed = frame.closed;
        // The close box and the OK button give the same answer; only the closed field tells them
        // apart.
        if (frame.closed || frame.result == OkAnswer::Dismissed) answer = OkAnswer::Dismissed;
    }
};

struct Question {
    std::string message = "Allow the torrent to write its files?";
    std::optional<YesNoAnswer> answer;
    bool closed = false;

    ViewportId id() const { return dialog_window_id("torrent-file-permission"); }
    void operator()(Ui& root) {
        Context& ctx = root.ctx();
        const float grown = grown_height(ctx, "torrent-file-permission").value_or(0);
        // The buttons end at 77 + 21 = 98, which leaves 14 points below them; the growth moves
        // both edges alike.
        const Vec2 size{540, 112 + grown};
        const auto frame =
            show_dialog(root, "torrent-file-permission", builder_for("Question", size),
                        dialog_request("Question", size), [&](Ui& ui, float cw, float x, float y) {
                            return yes_no_dialog(ui, YesNoView{message, "torrent-file-permission", grown},
                                                 Rect::from_size({x, y}, {cw, size.y}));
                        });
        // Overwritten on each pass, unlike the answer, which stays once it is set.
        closed = frame.closed;
        // Closing the window counts as No.
        if (frame.closed)
            answer = YesNoAnswer::No;
        else if (frame.result != YesNoAnswer::StillOpen)
            answer = frame.result;
    }
};

}  // namespace kzo::window::dialog_testing
