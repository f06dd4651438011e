/*
 * Gives widgets shared rules for the keyboard, focus, hover texts and accessibility. Widgets and
 * open lists that need Enter or Escape record a hold in the context's memory, stamped with the
 * viewport's pass, and enter_pressed respects it before reporting a press to the dialog. A hold
 * lapses unless it is renewed in each pass, so one left by a widget that is gone cannot block the
 * keys for long. The describing functions fill the access node of a response and pass its clicks,
 * focus and changes on as events.
 */
#include "ui/kit/widget_ops.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "i18n/translate.hpp"
#include "ui/kit/mirror.hpp"

namespace kzo::ui {

namespace {

bool is_enter_press(const Event& e) {
    const auto* k = std::get_if<Event::KeyE>(&e.what);
    return k != nullptr && k->pressed && k->key == Key::Enter;
}

// What the focused widget claims for itself. The widget's id is kept so that the claim ends as
// soon as the focus moves elsewhere.
struct KeyHold {
    Id widget;
    std::uint64_t pass = 0;
    bool enter = false, escape = false;
};

Id focus_hold_id(ViewportId vp) {
    // Keyed by viewport and by a name different from the list's, so neither windows nor the two
    // kinds of hold overwrite each other.
    return Id::of(std::string_view("keys-held-by-focus"), vp);
}
Id list_hold_id(ViewportId vp) {
    return Id::of(std::string_view("keys-held-by-list"), vp);
}

// Written in this pass or the one before: a window closed and opened again starts its count anew.
bool recent(Context& ctx, std::uint64_t pass) {
    const std::uint64_t now = ctx.viewport_pass(ctx.current_viewport());
    // A hold from pass 7 counts in passes 7 and 8 and is ignored from 9 on. The earlier pass still
    // counts because a key may be asked about before the holder is drawn again. Adding to pass
    // also avoids subtracting from an unsigned 0.
    return pass == now || pass + 1 == now;
}

}  // namespace

// To be called in every pass in which the widget wants the keys.
void hold_dialog_keys(Context& ctx, Id focused_widget, bool enter, bool escape) {
    const ViewportId vp = ctx.current_viewport();
    ctx.memory().put_of(vp, focus_hold_id(vp), KeyHold{focused_widget, ctx.viewport_pass(vp), enter, escape});
}

void hold_dialog_keys_for_list(Context& ctx, bool open) {
    const ViewportId vp = ctx.current_viewport();
    if (open) {
        ctx.memory().put_of(vp, list_hold_id(vp), ctx.viewport_pass(vp));
    } else {
        // Removed at once, as the stamp alone would keep the keys held for another pass after the
        // list closes.
        ctx.memory().remove(list_hold_id(vp));
    }
}

bool key_held_by_widget(Context& ctx, Key key) {
    const ViewportId vp = ctx.current_viewport();
    // An open list comes first and takes both keys, wherever the focus is.
    if (const auto* list = ctx.memory().get<std::uint64_t>(list_hold_id(vp));
        list != nullptr && recent(ctx, *list))
        return key == Key::Enter || key == Key::Escape;
    const auto* hold = ctx.memory().get<KeyHold>(focus_hold_id(vp));
    if (hold == nullptr || !recent(ctx, hold->pass) || ctx.focused() != hold->widget) return false;
    return key == Key::Enter ? hold->enter : key == Key::Escape && hold->escape;
}

void focus_on_press(Context& ctx, const Response& r) {
    // Acts on the press itself, not the release, and asks for nothing when the widget already has
    // the focus.
    if (r.down_on && ctx.input().pointer().any_pressed && !r.has_focus && r.sense.click)
        ctx.request_focus(r.id);
}

void release_focus_if_disabled(Context& ctx, Id id, bool enabled) {
    if (enabled) return;
    // The core keeps the id focused though it no longer senses focus; moving on from it reaches the next.
    const auto now = ctx.focused();
    // The second case covers a focus that was already dropped in this pass but was here in the
    // last one. If another widget has the focus by now, it is left alone.
    if ((now && *now == id) || (!now && ctx.focused_last_pass() == id)) ctx.focus_next_pending();
}

bool consume_key_press(Context& ctx, Key key, ViewportId viewport) {
    FrameInput* in = ctx.input_of(viewport);
    if (in == nullptr) return false;
    // Takes every matching press in one go, so a repeated key cannot fire again later in the pass.
    // Releases and presses with Ctrl stay for others.
    const auto taken = in->take_if([&](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k != nullptr && k->pressed && k->key == key && !k->mods.ctrl;
    });
    return !taken.empty();
}

bool enter_pressed(Context& ctx) {
    const FrameInput& in = ctx.input();
    // Looks at the modifiers held now, not those stored with the event. The event stays in the
    // input, so a caller that acts on it has to consume it.
    if (!in.modifiers().none() || key_held_by_widget(ctx, Key::Enter)) return false;
    return std::ranges::any_of(in.events(), is_enter_press);
}

// Lets a widget react to the pointer and its other keys without Enter activating it, while later
// code in the pass still finds the Enter presses.
Response interact_ignoring_enter(Ui& ui, Rect rect, Id id, Sense sense) {
    // Taken out while the toolkit looks for activations, then put back where they were.
    auto& events = ui.input().events();
    std::vector<std::pair<std::size_t, Event>> enters;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (is_enter_press(events[i])) enters.emplace_back(i, events[i]);
    }
    std::erase_if(events, is_enter_press);
    Response r = ui.interact(rect, id, sense);
    auto& after = ui.input().events();
    // The indexes come from the untouched list and are used in rising order, so each press returns
    // to its old place. From A, Enter, B, Enter the saved indexes are 1 and 3; inserting at 1
    // restores A, Enter, B, and 3 is then the end. The min keeps the position valid if the list
    // has become shorter.
    for (auto& [i, e] : enters) after.insert(after.begin() + static_cast<long>(std::min(i, after.size())), e);
    return r;
}

void hover_text_if(Context& ctx, const Response& r, bool condition, std::string_view text) {
    // Shown by the toolkit's tooltips; the text is also kept per frame for hover_text, so a caption that
    // fits again loses it.
    const Id key = r.id.with("hover-text");
    // The condition is the caller's, for example that a caption was shortened. The text is
    // translated here, so callers pass the untranslated one.
    if (condition) {
        const std::string translated(i18n::translate(text));
        r.hover_text(translated);
        ctx.memory().put(key, translated);
    } else {
        ctx.memory().remove(key);
    }
}

std::optional<std::string> hover_text(Context& ctx, Id id) {
    const auto* t = ctx.memory().get<std::string>(id.with("hover-text"));
    // Returns a copy, so the result outlives later changes to the memory.
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

std::string without_access_marks(std::string_view caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            // A single mark matches neither branch and is dropped, even as the last character; for
            // a pair, the index skips the second one.
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

void describe_widget(Context& ctx, const Response& r, Role role, std::string_view name, bool enabled,
                     std::optional<bool> selected) {
    AccessNode& node = ctx.access().node(r.id);
    node.role = role;
    node.label = without_access_marks(name);
    node.bounds = r.rect;
    node.enabled = enabled;
    // Check boxes and radio buttons report their state as checked, other roles as selected, so the
    // unused field of the node is left untouched.
    if (role == Role::CheckBox || role == Role::RadioButton) {
        node.checked = selected;
    } else {
        node.selected = selected;
    }
    if (r.clicked()) ctx.access().event(r.id, AccessEvent::Click);
    if (r.gained_focus) ctx.access().event(r.id, AccessEvent::FocusGained);
    if (r.changed) ctx.access().event(r.id, AccessEvent::ValueChanged);
}

void describe_list_option(Context& ctx, const Response& r, std::size_t position, std::string_view label,
                          std::string_view detail, bool selected, std::size_t count) {
    std::string name(label);
    if (!detail.empty()) name += ", " + std::string(detail);
    // Called with an empty name because it would strip the marks; the real label has to be set
    // after it, or it would be overwritten.
    describe_widget(ctx, r, Role::ListBoxOption, "", true, selected);
    AccessNode& node = ctx.access().node(r.id);
    node.label = std::move(name);  // a row's text is not a caption: an "&" in it stays
    node.pos_in_set = std::pair<int, int>{static_cast<int>(position) + 1, static_cast<int>(count)};
}

std::pair<float, float> mirror_rect(float left, float right) {
    if (const auto axis = mirror_axis()) {
        // Both edges are computed before either is assigned, and they change places: the old right
        // edge gives the new left, so left stays the smaller one.
        const float l = *axis - right, r = *axis - left;
        left = l;
        right = r;
    }
    // Inset after mirroring, so the margin of 6 is the same on both sides in either direction.
    return {left + 6, right - 6};
}

}  // namespace kzo::ui
