/*
 * Draws the batch download window afresh each frame over a state that outlives the frame, and
 * carries out its answer. A waiting request either creates that state directly or starts a
 * clipboard read that is polled frame by frame until it answers. Inside the dialog the widgets
 * edit the state in place, the expansion is then refreshed, and the preview and the OK button read
 * the result in the same frame. On an answer the state is taken out of memory first, and only an
 * accepted one goes on to the door.
 */
#include "app/window/dialogs/batch/batch_window.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "engine/naming/name_for.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/platform/x11_clipboard.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kPickKey = "batch-folder";
constexpr std::string_view kExample = "http://www.example.org/pictures/img*.jpg";
// Upper limit of From and To in number mode; letter mode does not use it.
constexpr std::uint64_t kMostValue = 999'999'999;

// Layout numbers in this window are relative to the content's origin, and this shifts a rectangle
// by that origin. range_field is the exception: its callers add the origin themselves.
Rect at(Vec2 o, Rect r) {
    return r.translated(o);
}

void help_lines(Ui& ui, Vec2 o) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    // One paragraph: its line break was set for a narrower font and would leave a line of one word here.
    std::string help(
        i18n::translate("It's possible to add a group of sequential file names like img001.jpg, img002.jpg, "
                        "etc.,\nimg100.jpg "
                        "to KZO download queue. Use the asterisk wildcard for the file name pattern."));
    std::ranges::replace(help, '\n', ' ');
    // The row count places the example line: three rows put it at 17 + 3 * 13 = 56, above the
    // address box, whose top is at 72.
    const std::size_t rows = wrapped_text(ui, o.x + 11, o.y + 17, help, text, o.x + 470, 13);
    // Isolated as left-to-right, so that the address keeps its order inside a right-to-left
    // translation.
    const std::string example = i18n::isolate_text(i18n::kLri, kExample);
    const std::string line =
        i18n::format_named(i18n::translate("For example:  {address}"), {{"address", example}});
    (void)caption_at(ui, o.x + 11, o.y + 17 + static_cast<float>(rows) * 13, line, text);
}

// A one-letter field: a frameless box in the field's frame with the arrows in its last 18 points.
Response letter_field(Ui& ui, Rect r, std::string& text, std::string_view salt) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    paint_field_frame(p, r, FieldState::Normal);
    // The rectangle arrives already mirrored, so only the split inside it has to be swapped here.
    // A field 53 points wide gives 34 to the text and 18 to the arrows, with one point left at the
    // outer edge.
    const bool mirrored = mirror_axis().has_value();
    const Rect arrows = mirrored ? Rect{{r.min.x + 1, r.min.y + 1}, {r.min.x + 19, r.max.y - 1}}
                                 : Rect{{r.max.x - 19, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
    const Rect edit = mirrored ? Rect{{r.min.x + 19, r.min.y}, r.max} : Rect{r.min, {r.max.x - 19, r.max.y}};
    const Response resp = plain_text_box(ui, edit, text, true, BoxReading::LeftToRight);
    // The box has already taken and drawn this frame's input, so text that gets cut here needs
    // another frame to show correctly. Cutting comes before the arrows are read, so that
    // step_letter starts from the text that is kept.
    if (std::string kept = app::first_letter_only(text); kept != text) {
        text = std::move(kept);
        ctx.request_repaint();
    }
    if (const int step = spin_buttons(ui, arrows, true, salt); step != 0) text = app::step_letter(text, step);
    // Painted last, so that the text box and the arrows do not cover the focus mark.
    if (resp.has_focus) paint_field_focus(p, r);
    return resp;
}

// The name picks both the string that is edited and the widget's salt; a name other than "from" or
// "to" edits the size. The size stays a number from 1 to 10 in letter mode too, which is why it is
// handled before the mode is looked at.
Response range_field(Ui& ui, app::BatchState& s, std::string_view name, float left, float right, float top) {
    const Rect r = mirror({{left, top}, {right, top + 26}});
    const std::string salt = "batch-" + std::string(name);
    std::string& text = name == "from" ? s.from : name == "to" ? s.to : s.size;
    if (name == "size") return spin_box(ui, r, text, 1, 10, true, salt);
    if (!s.letters) return spin_box(ui, r, text, 0, kMostValue, true, salt);
    return letter_field(ui, r, text, salt);
}

// The framed group with the mode and the range; the To field's response.
Response range_group(Ui& ui, app::BatchState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const Rgba8 ink = theme::theme_colour(TR::Text);
    const std::string_view caption = i18n::translate("Replace asterisk to");
    const float w = text_width(ctx, ui_font(), caption);
    {
        Painter p = ui.painter();
        paint_framed_area(p, at(o, {{11, 110}, {464, 192}}), CaptionGap{o.x + 18, o.x + 20 + w + 2});
    }
    (void)caption_at(ui, o.x + 20, o.y + 114, caption, ink);
    // The order carries meaning: radio_group_keys answers with an index into this array, and index
    // 1 is read below as letters.
    const std::array<Response, 2> modes{radio_button(ui, o.x + 23, o.y + 129, !s.letters, "Numbers"),
                                        radio_button(ui, o.x + 138, o.y + 129, s.letters, "Letters")};
    // Mode changes are applied before the From and To fields are drawn, so these appear as the
    // right kind of field in the same frame.
    if (modes[0].clicked()) app::choose_batch_mode(s, false);
    if (modes[1].clicked()) app::choose_batch_mode(s, true);
    if (const auto keyed = radio_group_keys(ui, modes)) app::choose_batch_mode(s, *keyed == 1);
    (void)caption_at(ui, o.x + 17, o.y + 173, i18n::translate("From:"), ink);
    const Response from = range_field(ui, s, "from", o.x + 80, o.x + 133, o.y + 154);
    a11y_text(ctx, from.id, i18n::translate("From:"));
    (void)caption_at(ui, o.x + 161, o.y + 173, i18n::translate("To:"), ink);
    const Response to = range_field(ui, s, "to", o.x + 204, o.x + 257, o.y + 154);
    a11y_text(ctx, to.id, i18n::translate("To:"));
    // The label aims to end at 398, just before its field at 402. A width of 100 starts it at 298;
    // a width of 50 would give 348 and is held at 334. The lower bound of 265 keeps it clear of
    // the To field, which ends at 257.
    const std::string_view size = i18n::translate("Wildcard size");
    // Moved left into the free room before it when it would be cut where it is designed.
    const float size_left = std::clamp(398 - text_width(ctx, ui_font(), size), 265.0f, 334.0f);
    (void)label_with_hover(ui, o.x + size_left, o.y + 173, size, ink, o.x + 400, "batch-size");
    const Response wide = range_field(ui, s, "size", o.x + 402, o.x + 447, o.y + 154);
    a11y_text(ctx, wide.id, size);
    return to;
}

void login_group(Ui& ui, app::BatchState& s, Vec2 o) {
    const std::string_view caption = i18n::translate("Use authorization");
    const float w = text_width(ui.ctx(), ui_font(), caption);
    {
        Painter p = ui.painter();
        paint_framed_area(p, at(o, {{11, 211}, {464, 251}}), CaptionGap{o.x + 18, o.x + 20 + 16 + w + 2});
    }
    (void)check_box(ui, o.x + 20, o.y + 205, s.use_authorization, "Use authorization");
    // Read after the check box, so that a click enables or disables both fields in the same frame.
    // Nothing here clears the login or the password when the box is unticked.
    const bool on = s.use_authorization;
    const Rgba8 ink = theme::theme_colour(on ? TR::Text : TR::TextDisabled);
    // A label longer than the room before its box ("Benutzername") ends 4 points before the box instead.
    const std::string_view login = i18n::translate("Login");
    const float login_w = text_width(ui.ctx(), ui_font(), login);
    // A width of 30 stays at 85 and ends at 115. A width of 70 moves the start to 42, so that the
    // label ends at 112. The start goes no further left than 20.
    const float login_x = 85 + login_w <= 115 ? 85 : std::max(20.0f, 112 - login_w);
    (void)caption_at(ui, o.x + login_x, o.y + 236, login, ink);
    (void)framed_text_box(ui, mirror(at(o, {{116, 221}, {233, 244}})), s.login, on, false);
    (void)caption_at(ui, o.x + 290, o.y + 236, i18n::translate("Password"), ink);
    (void)framed_text_box(ui, mirror(at(o, {{342, 221}, {455, 244}})), s.password, on, true);
}

// The row's y is part of the field's id, so rows drawn in one frame need different values, and a
// row has to keep its value from frame to frame to remain the same widget.
void preview_row(Ui& ui, Vec2 o, float y, std::string_view label, const std::string& address) {
    const std::string_view caption = i18n::translate(label);
    (void)caption_at(ui, o.x + 11, o.y + y + 12, caption, theme::theme_colour(TR::Text));
    const std::string name = engine::file_name_for(address);
    const Response field =
        readonly_field(ui, at(o, {{102, y}, {464, y + 18}}), name, "batch-preview" + std::to_string(y));
    a11y_text(ui.ctx(), field.id, caption);
}

void preview(Ui& ui, const app::BatchState& s, Vec2 o) {
    const std::vector<std::string>& list = s.outcome.addresses;
    // What keeps OK off stands where the files would, once something is typed.
    if (list.empty()) {
        if (s.outcome.reason.empty() || platform::trim_unicode_space(s.address).empty()) return;
        const std::string_view why = i18n::translate(s.outcome.reason);
        readable_text(ui,
                      label_with_hover(ui, o.x + 11, o.y + 280, why, theme::theme_colour(TR::Error),
                                       o.x + 464, "batch-reason"),
                      "batch-reason", why);
        return;
    }
    // One address fills only the first row. Two fill all three rows, with the second file shown
    // again as the last. From three on, the dots and the count are added.
    preview_row(ui, o, 268, "First file:", list.front());
    if (list.size() < 2) return;
    preview_row(ui, o, 289, "Second file:", list[1]);
    preview_row(ui, o, 323, "Last file:", list.back());
    if (list.size() <= 2) return;
    const Rgba8 ink = theme::theme_colour(TR::Text);
    (void)caption_at(ui, o.x + 23, o.y + 317, "...", ink);
    const std::string count = i18n::plural_text(list.size(), "{n} file", "{n} files");
    readable_text(ui, caption_at(ui, o.x + 102, o.y + 317, count, ink), "batch-count", count);
}

void folder_row(Ui& ui, app::BatchState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const std::string_view save_to = i18n::translate("Save to:");
    (void)label_with_hover(ui, o.x + 11, o.y + 367, save_to, theme::theme_colour(TR::Text), o.x + 98,
                           "batch-folder-label");
    const Response box = framed_text_box(ui, mirror(at(o, {{102, 354}, {436, 375}})), s.folder, true, false,
                                         BoxReading::LeftToRight);
    a11y_text(ctx, box.id, save_to);
    // The hint is only painted over the box and is not written to s.folder, so a box left empty
    // hands an empty folder to the door. It gives way on focus, so that it does not lie over the
    // text being typed.
    if (s.folder.empty() && !box.has_focus) {
        const std::string_view hint =
            s.folder_hint ? std::string_view(*s.folder_hint) : i18n::translate("Each file's category folder");
        const Rect shown =
            label_with_hover(ui, o.x + 107, o.y + 367, hint, theme::theme_colour(TR::TextMuted), o.x + 432,
                             "folder-box-empty");
        readable_text(ui, shown, "folder-box-empty", hint);
    }
    if (push_button(ui, at(o, {{442, 354}, {464, 375}}), "...", ButtonKind::Normal, false).clicked()) {
        (void)host::start_file_dialog(ui, kPickKey, folder_field_chooser(s.folder));
    }
    // The dialog may answer many frames after the click, so the answer is asked for in each frame;
    // the key ties it to the request made by this button.
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) s.folder = display_path(*picked);
}

// The first focus: the address, or To with its text selected when the window opened prefilled.
void first_focus(Context& ctx, app::BatchState& s, const Response& address, const Response& to) {
    // Asked again until it lands: the window may get the system's focus only after its first frame.
    if (!s.focused_once) {
        // Focus is requested only while no widget holds it, so a field the user has already
        // clicked does not lose it.
        const Response& target = s.select_to ? to : address;
        if (target.has_focus)
            s.focused_once = true;
        else if (!ctx.focused())
            ctx.request_focus(target.id);
    }
    // Done once: selecting again in each frame would make every typed character replace the one
    // before. When To has the focus here, focused_once has been set just above, so clearing
    // select_to does not send the focus on to the address.
    if (s.select_to && to.has_focus) {
        select_all_text(ctx, to.id, s.to);
        s.select_to = false;
    }
}

}  // namespace

BatchAnswer batch_dialog(Ui& ui, app::BatchState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kBatchWidth);
    help_lines(ui, o);
    const std::string_view address = i18n::translate("Address");
    (void)caption_at(ui, o.x + 11, o.y + 86, address, theme::theme_colour(TR::Text));
    const Response box = framed_text_box(ui, mirror(at(o, {{59, 72}, {464, 93}})), s.address, true, false,
                                         BoxReading::LeftToRight);
    a11y_text(ctx, box.id, address);
    const Response to = range_group(ui, s, o);
    login_group(ui, s, o);
    // Has to come after the address and range fields and before the preview and `ready`. Typing
    // and Enter that arrive in one frame are then judged by the new expansion, not by the one from
    // the frame before.
    if (app::refresh_batch(s)) ctx.request_repaint();
    preview(ui, s, o);
    folder_row(ui, s, o);
    const bool ready = !s.outcome.addresses.empty();
    const Response ok = push_button(ui, at(o, {{274, 387}, {347, 408}}), i18n::translate("OK"),
                                    ready ? ButtonKind::Default : ButtonKind::Disabled, false);
    // The hover gives the reason even while the address is blank, when the preview leaves it out.
    hover_text_if(ctx, ok, !ready, i18n::translate(s.outcome.reason));
    const bool cancel =
        push_button(ui, at(o, {{372, 387}, {445, 408}}), i18n::translate("Cancel"), ButtonKind::Normal, false)
            .clicked();
    first_focus(ctx, s, box, to);
    // Tested before acceptance, so Escape wins when it arrives in the same frame as Enter.
    if (cancel || escape) return BatchAnswer::Cancelled;
    // Enter is read apart from the button, so it needs the `ready` test as well; the disabled look
    // of OK does not stop it.
    if (ready && (ok.clicked() || enter)) return BatchAnswer::Accepted;
    return BatchAnswer::StillOpen;
}

std::optional<std::string> batch_folder_text(const WindowModel& door) {
    if (!door.settings()->one_folder) return std::nullopt;
    return display_path(door.main_window().category_folder(model::CategoryKind{}));
}

namespace {

// Every access to the window's state goes through this key with the type
// std::optional<app::BatchState>. An entry that is missing and one that holds an empty optional
// both mean that the window is closed.
Id state_key() {
    return Id::of(kBatchId).with("state");
}

// The clipboard read a "clipboard" request asked for, until it answers.
struct ClipboardAsk {
    std::shared_ptr<x11::ClipboardReader> reader;  // made on the first ask under an X display
    // Stays set until an answer has been handled. Without it, an ask that has no reader would be
    // answered with "no text" again in each frame.
    bool asked = false;
};

Id clipboard_key() {
    return Id::of(kBatchId).with("clipboard");
}

// Only a window on an X display has a clipboard to read; elsewhere the ask answers "no text".
void ask_clipboard(ClipboardAsk& ask, Context& ctx) {
    ask.asked = true;
    const ViewportInfo* info = ctx.info(Context::root());
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    // If no reader exists yet, returning here leaves `asked` set with a null reader, which
    // take_clipboard turns into an answer without text in the same frame.
    if (info == nullptr || info->native.window == 0 || !display || display->empty()) return;
    // The reader is kept for later asks. Its callback requests a repaint, so that a frame runs to
    // collect the answer even when the user does nothing.
    if (!ask.reader)
        ask.reader = std::make_shared<x11::ClipboardReader>(
            *display, x11::kClipboardLimit, [handle = ctx.handle()] { handle.request_repaint(); });
    (void)ask.reader->take();  // an answer to an earlier ask is not this one's
    ask.reader->request();
}

void take_clipboard(WindowModel& door, Ui& root) {
    ClipboardAsk* ask = root.ctx().memory().get_mut<ClipboardAsk>(clipboard_key());
    if (ask == nullptr || !ask->asked) return;
    std::optional<std::string> text;
    if (ask->reader) {
        auto read = ask->reader->take();
        // Not answered yet: `asked` stays set and the next frame looks again. A finished read that
        // found no text goes on with an empty optional instead.
        if (!read) return;
        text = read->text_or_none();
    }
    ask->asked = false;
    open_batch_from_clipboard(door, root.ctx(), text);
}

void take_requests(WindowModel& door, WindowsState& windows, Ui& root) {
    bool asked = false, clipboard = false;
    // Takes out only the Batch requests and leaves the others waiting. Repeated requests fold into
    // two flags, so two plain ones and one for the clipboard lead to one opening and one read.
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Batch) return false;
        (r.name == "clipboard" ? clipboard : asked) = true;
        return true;
    });
    if (clipboard) ask_clipboard(root.ctx().memory().get_or<ClipboardAsk>(clipboard_key()), root.ctx());
    // Called in each frame, since the answer may come long after its request. It runs before the
    // plain opening, so a pattern that is ready in the same frame fills the window, and the plain
    // request then finds it open.
    take_clipboard(door, root);
    if (!asked) return;
    auto& open = root.ctx().memory().get_or<std::optional<app::BatchState>>(state_key());
    // An open window keeps what was typed into it.
    if (!open) open = app::batch_state(batch_folder_text(door));
    root.ctx().request_repaint();
}

}  // namespace

void open_batch_from_clipboard(WindowModel& door, Context& ctx, const std::optional<std::string>& text) {
    app::ClipboardBatch answer = app::batch_from_clipboard(text);
    if (auto* nothing = std::get_if<app::ClipboardNothing>(&answer)) {
        door.notify(app::Notice{"Add batch download from clipboard", app::notice_message(nothing->text)});
        return;
    }
    if (auto* links = std::get_if<app::ClipboardLinks>(&answer)) {
        door.scheduler().open_link_grabber(links->links, i18n::translate("Clipboard"));
        return;
    }
    auto& open = ctx.memory().get_or<std::optional<app::BatchState>>(state_key());
    ctx.request_repaint();
    if (open) return;  // the open window keeps its inputs; the pattern is dropped
    // Both other answers have returned by now, so this one must be a pattern; std::get throws if
    // the variant holds anything else.
    const auto& pattern = std::get<app::ClipboardPattern>(answer);
    open = app::batch_state(batch_folder_text(door));
    // Overwrites four inputs and leaves the others as batch_state set them. Nothing is expanded
    // here; that happens in refresh_batch when the dialog is next drawn.
    open->address = pattern.address;
    open->from = pattern.from;
    open->to = pattern.to;
    open->size = pattern.size;
}

// The pointer leads into the context's memory, so it must not be kept past the step that closes
// the window.
app::BatchState* open_batch_state(Context& ctx) {
    auto* open = ctx.memory().get_mut<std::optional<app::BatchState>>(state_key());
    return open != nullptr && *open ? &**open : nullptr;
}

void batch_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    take_requests(door, windows, root);
    auto* open = root.ctx().memory().get_mut<std::optional<app::BatchState>>(state_key());
    if (open == nullptr || !*open) return;
    app::BatchState& s = **open;
    const SecondaryWindow w{
        kBatchId, native_bidi_text(i18n::translate("Batch download")), {kBatchWidth, kBatchHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float /*cw*/, float x, float y) {
            return batch_dialog(ui, s, {x, y});
        },
        [](BatchAnswer a) { return a != BatchAnswer::StillOpen; });
    if (frame.kept) return;
    // A closed window ends the dialog even though its body gave no answer, and is then treated
    // like Cancel.
    if (!frame.closed && frame.result == BatchAnswer::StillOpen) return;
    std::optional<app::BatchState> done = std::move(*open);
    // Moving from an optional leaves it holding a moved-from value, so without the reset the
    // window would still count as open. From here on `s` refers to a destroyed object; use `done`
    // instead.
    open->reset();
    root.ctx().request_repaint();
    // The close box is tested first, so closing adds nothing even if the body accepted in that
    // same frame.
    if (frame.closed || frame.result != BatchAnswer::Accepted) return;
    (void)door.file_info().add_batch_downloads(done->outcome.addresses, app::batch_login(*done),
                                               done->folder);
}

}  // namespace kzo::window
