/*
 * Runs the context menus of text boxes and copyable fields, and sends text to the clipboard or,
 * off-screen, to the log. While a box's request stands, each pass of edit_menu follows the
 * clipboard read, builds the entries from the selection, undo history and known clipboard text,
 * and shows them; a pick is carried out on the caller's string. Clipboard text reaches the menu
 * through one shared KnownClipboard record, matched by request number. The reading thread touches
 * only a locked slot, which the window thread polls.
 */
#include "ui/menu/edit_menu.hpp"
#include "platform/files/test_hooks.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/x11_clipboard.hpp"

namespace kzo::ui::menu {

namespace {

Id known_id() {
    return Id::from("known-clipboard");
}

bool offscreen() {
    return platform::offscreen_test_mode();
}

struct Selection {
    std::size_t start = 0, end = 0;  // bytes
};

// The anchor may lie after the caret, and either may lie past the end of a text that has since
// become shorter. With 5 bytes of text, anchor 9 and caret 2 give 2 to 5.
Selection selection_of(const TextEditState& st, const std::string& text) {
    const std::size_t a = std::min(st.anchor, text.size()), c = std::min(st.caret, text.size());
    return {std::min(a, c), std::max(a, c)};
}

// Call this before changing the text, since it saves the present state. A new edit also ends the
// redo chain.
void push_undo(TextEditState& st, const std::string& text) {
    st.undo.push_back({text, st.caret, st.anchor});
    st.redo.clear();
}

// Covers inserting and deleting too, through an empty selection or an empty `with`. Putting "XYZ"
// over bytes 2 to 4 of "abcdef" gives "abXYZef" with the caret at 5.
void replace_selection(TextEditState& st, std::string& text, Selection sel, std::string_view with) {
    push_undo(st, text);
    text.replace(sel.start, sel.end - sel.start, with);
    st.caret = st.anchor = sel.start + with.size();
}

std::string pasted_text(std::string_view clip, bool multiline) {
    if (!multiline) return flatten_pasted_line(clip);
    std::string out;
    for (std::size_t i = 0; i < clip.size(); ++i) {
        if (clip[i] == '\r' && i + 1 < clip.size() && clip[i + 1] == '\n') continue;
        out += clip[i];
    }
    return out;
}

bool run_action(Context& ctx, Id box, std::string& text, EditAction action, bool multiline,
                const std::optional<std::string>& clip) {
    TextEditState& st = ctx.memory().text_edit(box);
    const Selection sel = selection_of(st, text);
    switch (action) {
        case EditAction::Undo:
            if (st.undo.empty()) return false;
            // The present state goes to redo before it is overwritten, and the undo entry is
            // popped only after its text and offsets have been read.
            st.redo.push_back({text, st.caret, st.anchor});
            text = st.undo.back().text;
            st.caret = std::min(st.undo.back().caret, text.size());
            st.anchor = std::min(st.undo.back().anchor, text.size());
            st.undo.pop_back();
            return true;
        case EditAction::Cut:
            copy_to_clipboard(ctx, text.substr(sel.start, sel.end - sel.start));
            replace_selection(st, text, sel, {});
            return true;
        case EditAction::Copy:
            copy_to_clipboard(ctx, text.substr(sel.start, sel.end - sel.start));
            return false;
        case EditAction::Paste:
            replace_selection(st, text, sel, pasted_text(clip.value_or(std::string{}), multiline));
            return true;
        case EditAction::Delete:
            replace_selection(st, text, sel, {});
            return true;
        case EditAction::SelectAll:
            st.anchor = 0;
            st.caret = text.size();
            return false;
    }
    return false;
}

}  // namespace

void remember_clipboard_text(Context& ctx, std::uint64_t request, std::optional<std::string> text) {
    KnownClipboard& k = ctx.memory().get_or<KnownClipboard>(known_id());
    // An answer older than the newest one is not kept as the answer: with `answered` at 7, a late
    // answer to request 5 changes only `last`. Request 0 likewise changes only `last`.
    if (request != 0 && request >= k.answered) {
        k.answered = request;
        k.answer = text;
    }
    k.last = std::move(text);
}

std::optional<std::string> clipboard_text_for(Context& ctx, std::uint64_t request) {
    const KnownClipboard* k = ctx.memory().get<KnownClipboard>(known_id());
    if (k == nullptr) return std::nullopt;
    // An answer of "no text" is returned as it is, without falling back to `last`, so Paste is
    // greyed once the read has found nothing.
    if (request != 0 && k->answered == request) return k->answer;
    return k->last;
}

namespace {

// The read an open edit menu asked for: on a thread of its own, which hands the text over and asks for a
// frame; the window thread never waits for the clipboard's owner.
struct ReadSlot {
    std::mutex mutex;
    // Kept apart from `text`, because a finished read may have no text. The mutex guards both.
    bool done = false;
    std::optional<std::string> text;
};
struct AskedRead {
    std::uint64_t request = 0;
    std::shared_ptr<ReadSlot> slot;
    // Last: the read's thread, joined as the ask goes (the menu's memory, or the next ask).
    std::shared_ptr<platform::OwnedThreads> reader = std::make_shared<platform::OwnedThreads>();
};

// Only windows on an X display have a clipboard to read; the test harness fills the known text itself.
void follow_clipboard_read(Context& ctx, std::uint64_t request) {
    if (request == 0) return;
    // The ask is erased once its answer is stored, so without this check the next pass would start
    // the same read again.
    if (const KnownClipboard* k = ctx.memory().get<KnownClipboard>(known_id()); k && k->answered == request)
        return;
    if (dynamic_cast<GlfwPlatform*>(&ctx.platform()) == nullptr) return;
    const Id key = known_id().with("read");
    AskedRead& asked = ctx.memory().get_or<AskedRead>(key);
    // A fresh ask has request 0 and no slot. The request here is never 0, so a slot is always made
    // before the polling below uses it.
    if (asked.request != request) {
        const std::optional<std::string> display = platform::env_var("DISPLAY");
        if (!display) return;
        asked = {request, std::make_shared<ReadSlot>()};
        platform::spawn_named(
            *asked.reader, "clipboard read", [slot = asked.slot, display = *display, handle = ctx.handle()] {
                // Read outside the lock, so a slow clipboard owner does not hold up the window
                // thread's poll. The repaint is asked for after `done` is set, so the pass it
                // brings finds the text.
                std::optional<std::string> text = x11::read_clipboard_text(display, x11::kClipboardLimit);
                {
                    std::lock_guard lock(slot->mutex);
                    slot->text = std::move(text);
                    slot->done = true;
                }
                handle.request_repaint();
            });
        return;
    }
    std::optional<std::string> text;
    {
        std::lock_guard lock(asked.slot->mutex);
        if (!asked.slot->done) return;
        text = std::move(asked.slot->text);
    }
    // Destroys `asked`, so the text is moved out first and the reference must not be used after
    // this.
    ctx.memory().remove(key);
    remember_clipboard_text(ctx, request, std::move(text));
}

}  // namespace

bool edit_menu(Ui& ui, Id box, std::string& text, bool masked, bool multiline) {
    Context& ctx = ui.ctx();
    const auto request = edit_menu_request(ctx, box);
    if (!request) return false;
    follow_clipboard_read(ctx, request->clipboard_request);
    const TextEditState& st = ctx.memory().text_edit(box);
    const Selection sel = selection_of(st, text);
    const std::optional<std::string> clip = clipboard_text_for(ctx, request->clipboard_request);
    const bool selected = sel.end > sel.start;
    // The action numbers must match EditAction, because the pick is cast straight to it. A masked
    // box refuses Cut and Copy but still allows Paste and Delete.
    const std::array<MenuEntry, 8> entries = {
        MenuEntry::item("&Undo", 0, !st.undo.empty()),
        MenuEntry::separator(),
        MenuEntry::item("Cu&t", 1, selected && !masked),
        MenuEntry::item("&Copy", 2, selected && !masked),
        MenuEntry::item("&Paste", 3, clip.has_value()),
        MenuEntry::item("&Delete", 4, selected),
        MenuEntry::separator(),
        MenuEntry::item("Select &all", 5, !text.empty()),
    };
    const Id menu = box.with("edit-menu");
    // Each opening asks the clipboard anew: a number other than the one shown last is a right click that
    // came (press and release together) while the menu was open.
    const auto* shown = ctx.memory().get<std::uint64_t>(menu.with("shown"));
    const bool reopened = shown != nullptr && *shown != request->clipboard_request;
    // Stored after the comparison. If 3 was shown and 4 is asked, the closing menu keeps its
    // request for one more pass; then 4 equals 4 and a close ends it.
    ctx.memory().put(menu.with("shown"), request->clipboard_request);
    const MenuOutcome out =
        popup_menu(ui, MenuMode::Context, "edit-" + box.short_form(), request->position, entries);
    if (out.state != MenuOutcome::Picked && out.state != MenuOutcome::Closed) return false;
    // Its press closed the old menu; its click opens the new one, at its own point, in the next pass.
    if (out.state == MenuOutcome::Closed && reopened) {
        ctx.request_repaint();
        return false;
    }
    // Dropped on a pick and on a plain close alike; a request left standing would show the menu
    // again in the next pass.
    ctx.memory().remove(menu);
    ctx.memory().remove(menu.with("clipboard"));
    ctx.memory().remove(menu.with("shown"));
    if (out.state != MenuOutcome::Picked) return false;
    const bool changed = run_action(ctx, box, text, static_cast<EditAction>(out.action), multiline, clip);
    ctx.request_focus(box);
    return changed;
}

void install_edit_menu() {
    set_edit_menu_runner(&edit_menu);
}

bool copy_menu(Ui& ui, Id widget, std::string_view text) {
    Context& ctx = ui.ctx();
    const auto at = copy_menu_position(ctx, widget);
    if (!at) return false;
    const std::array<MenuEntry, 1> entries = {MenuEntry::item("&Copy", 0, !text.empty())};
    const MenuOutcome out = popup_menu(ui, MenuMode::Context, "copy-" + widget.short_form(), *at, entries);
    if (out.state != MenuOutcome::Picked && out.state != MenuOutcome::Closed) return false;
    ctx.memory().remove(widget.with("copy-menu"));
    if (out.state != MenuOutcome::Picked) return false;
    copy_to_clipboard(ctx, std::string(text));
    return true;
}

// The focus, the accessibility node and the copy menu all go by `resp.id`, so the field needs the
// same id in every pass.
void copyable_field_answer(Ui& ui, Painter& p, const Response& resp, Rect shown, std::string_view text) {
    Context& ctx = ui.ctx();
    focus_on_press(ctx, resp);
    AccessNode& node = ctx.access().node(resp.id);
    node.role = Role::TextInput;
    node.value = std::string(text);
    node.bounds = shown;
    if (resp.has_focus) paint_field_focus(p, shown);
    copyable_text(ctx, resp, text);
    copy_menu(ui, resp.id, text);
}

void copy_to_clipboard(Context& ctx, std::string text) {
    if (auto t = set_clipboard_text(offscreen(), std::move(text))) ctx.copy_text(std::move(*t));
}

// Returns the text when it still has to be copied, and none when it was logged, so the caller
// copies only what comes back.
std::optional<std::string> set_clipboard_text(bool off, std::string text) {
    if (!off) return text;
    // Under the toolkit's own target, which the default log filter keeps at info.
    log::info("kzo_ui::clipboard", "clipboard (off-screen, not copied): " + text);
    return std::nullopt;
}

}  // namespace kzo::ui::menu
