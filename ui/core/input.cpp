/*
 * Turns a pass's events into pointer and modifier state and lets widgets take events out of the
 * list. begin folds the events in order into state that lasts from pass to pass, then stores them
 * twice: events_ shrinks as consume_key and take_if remove from it, while arrived_ keeps the full
 * list. The names of keys come from one table used in both directions.
 */
#include "ui/core/input.hpp"

#include <array>
#include <utility>

namespace kzo::ui {

namespace {
// Indexed by the value of Key, so the order must follow the enum: Num0 is 26 and finds "0". A name
// left out would still compile, with an empty text at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Other) + 1> kKeyNames = {
    "A",       "B",         "C",      "D",           "E",      "F",        "G",         "H",
    "I",       "J",         "K",      "L",           "M",      "N",        "O",         "P",
    "Q",       "R",         "S",      "T",           "U",      "V",        "W",         "X",
    "Y",       "Z",         "0",      "1",           "2",      "3",        "4",         "5",
    "6",       "7",         "8",      "9",           "F1",     "F2",       "F3",        "F4",
    "F5",      "F6",        "F7",     "F8",          "F9",     "F10",      "F11",       "F12",
    "F13",     "F14",       "F15",    "F16",         "F17",    "F18",      "F19",       "F20",
    "F21",     "F22",       "F23",    "F24",         "Enter",  "Tab",      "Space",     "Backspace",
    "Delete",  "Insert",    "Home",   "End",         "PageUp", "PageDown", "ArrowLeft", "ArrowRight",
    "ArrowUp", "ArrowDown", "Escape", "ContextMenu", "Plus",   "Minus",    "Equals",    "Alt",
    "Ctrl",    "Shift",     "Super",  "Other",
};
}  // namespace

std::string_view key_name(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "Other";
}

std::optional<Key> key_from_name(std::string_view name) {
    // Stops before the last entry, so "Other" is not accepted as a name and gives nullopt.
    for (std::size_t i = 0; i + 1 < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

int FrameInput::consume_key(Modifiers logical, Key key) {
    int count = 0;
    std::erase_if(events_, [&](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        // Releases stay in the list, and so do presses with an extra modifier: asking for Ctrl+A
        // leaves Ctrl+Shift+A alone.
        if (k == nullptr || !k->pressed || k->key != key || k->mods != logical) return false;
        ++count;
        return true;
    });
    return count;
}

std::vector<Event> FrameInput::take_if(const std::function<bool(const Event&)>& pred) {
    std::vector<Event> taken;
    std::vector<Event> kept;
    // Both lists keep the order of arrival, and pred sees each event once, before it is moved.
    for (auto& e : events_) (pred(e) ? taken : kept).push_back(std::move(e));
    events_ = std::move(kept);
    return taken;
}

void FrameInput::append(std::vector<Event> evs) {
    for (auto& e : evs) events_.push_back(std::move(e));
}

void FrameInput::begin(std::vector<Event> evs, double time, float ppp) {
    time_ = time;
    ppp_ = ppp;
    pointer_.any_pressed = false;
    pointer_.any_released = false;
    pointer_.delta = {};
    for (const auto& e : evs) {
        if (const auto* m = std::get_if<Event::Moved>(&e.what)) {
            // Moves add up over the pass: from x 10 to 13 and then 18 gives 3 + 5 = 8. With no
            // known position, as after Gone, a move only sets the position, so the pointer does
            // not seem to jump.
            if (pointer_.pos) pointer_.delta = pointer_.delta + (m->pos - *pointer_.pos);
            pointer_.pos = m->pos;
        } else if (std::holds_alternative<Event::Gone>(e.what)) {
            pointer_.pos.reset();
        } else if (const auto* b = std::get_if<Event::ButtonE>(&e.what)) {
            pointer_.pos = b->pos;
            pointer_.down[static_cast<std::size_t>(b->button)] = b->pressed;
            if (b->pressed) {
                pointer_.any_pressed = true;
                // A release leaves this in place, so the start of a drag can still be read in the
                // pass that ends it.
                pointer_.press_origin = b->pos;
            } else {
                pointer_.any_released = true;
            }
            modifiers_ = b->mods;
        } else if (const auto* k = std::get_if<Event::KeyE>(&e.what)) {
            modifiers_ = k->mods;
        } else if (const auto* mc = std::get_if<Event::ModsChanged>(&e.what)) {
            modifiers_ = mc->mods;
        } else if (const auto* f = std::get_if<Event::Focus>(&e.what); f != nullptr && !f->gained) {
            // Keys released while another window had the focus never reach us.
            modifiers_ = {};
            pointer_.down.reset();
        }
    }
    // Copied before the move below, which gives the list away.
    arrived_ = evs;
    events_ = std::move(evs);
}

void FrameInput::clear_for_rerun() {
    events_.clear();
    arrived_.clear();
    pointer_.any_pressed = false;
    pointer_.any_released = false;
    pointer_.delta = {};
}

}  // namespace kzo::ui
