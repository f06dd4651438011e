// The list's keys: the focus row's navigation, the row menu keys, Enter, Space and type-to-find.

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "i18n/text_case.hpp"

namespace kzo::window::list_detail {

namespace {

// Answers the keys of a list that has the keyboard, leaving its results in call.out as selection,
// menu and open requests. list_keyboard first takes the list's keys out of the frame's input, then
// tries navigation; if that handles a key, the frame ends there. Otherwise the menu keys, Enter
// and type-to-find each look through the same taken presses. Type-to-find keeps its buffer and the
// time of the last character in call.g, and it must run before the text events are removed.
struct KeyPress {
    Key key = Key::Other;
    Modifiers mods;
};

// Takes this frame's presses of the keys the list answers; the first press of each key counts.
std::vector<KeyPress> take_keys(FrameInput& in) {
    static constexpr Key kKeys[] = {Key::Down, Key::Up,          Key::PageDown, Key::PageUp, Key::Home,
                                    Key::End,  Key::ContextMenu, Key::F10,      Key::Enter,  Key::Space};
    std::vector<KeyPress> out;
    // The matching presses are removed from the input, so code that reads it later no longer sees
    // them. F10 without Shift is left in place because it is not the list's key.
    auto taken = in.take_if([](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k && k->pressed && std::find(std::begin(kKeys), std::end(kKeys), k->key) != std::end(kKeys) &&
               !(k->key == Key::F10 && !k->mods.shift);
    });
    for (const Event& e : taken) {
        const auto& k = std::get<Event::KeyE>(e.what);
        out.push_back({k.key, k.mods});
    }
    return out;
}

// The pointer leads into the vector and is good only as long as that vector lives unchanged.
const KeyPress* find_key(const std::vector<KeyPress>& keys, Key key) {
    for (const KeyPress& k : keys)
        if (k.key == key) return &k;
    return nullptr;
}

// Works in signed numbers so that a step above row 0 gives -1, which the clamp turns into 0, and
// does not wrap to a huge row. Without a focus row every key but End leads to row 0.
std::optional<std::size_t> navigation_target(const ListCall& call, Key key) {
    const std::size_t n = call.geo.n;
    const auto f = static_cast<long long>(call.geo.first_row(call.g.scroll_y));
    // A page is never more than the rows shown: a focus on the last shown row scrolls nothing, so pressed
    // again Page Down moves a whole page, not the one row the scroll moved the first shown row by.
    const auto fit = static_cast<long long>(call.geo.rows_that_fit());
    const auto p = std::min(
        fit, static_cast<long long>(std::max(1.0f, std::floor((call.geo.view_h - call.geo.h) / call.geo.h))));
    const std::optional<std::size_t> v = call.focus;
    long long to = 0;
    if (key == Key::End) {
        to = static_cast<long long>(n) - 1;
    } else if (v && key != Key::Home) {
        const auto vv = static_cast<long long>(*v);
        switch (key) {
            case Key::Down:
                to = vv + 1;
                break;
            case Key::Up:
                to = vv - 1;
                break;
            case Key::PageDown:
                // The first press goes to the last row of the page, the next a page further. With
                // first row 10 and a page of 9, focus 12 goes to 18, and 18 goes to 27.
                to = vv < f + p - 1 ? f + p - 1 : vv + p;
                break;
            case Key::PageUp:
                // Likewise upwards: with first row 10, focus 15 goes to 10, and from 10 the next
                // press goes to 1.
                to = f < vv ? f : vv - p;
                break;
            default:
                break;
        }
    }
    return static_cast<std::size_t>(std::clamp(to, 0LL, static_cast<long long>(n) - 1));
}

bool navigate(ListCall& call, const std::vector<KeyPress>& keys) {
    // At most one key acts in a frame, and this list sets which one wins, not the order of the
    // presses. A press with Alt is passed over.
    for (Key key : {Key::Down, Key::Up, Key::PageDown, Key::PageUp, Key::Home, Key::End}) {
        const KeyPress* k = find_key(keys, key);
        if (k == nullptr || k->mods.alt) continue;
        const std::size_t row = *navigation_target(call, key);
        call.g.pending_focus = row;
        // Moving by keys ends a search in progress, so the next character typed starts a new one.
        call.g.type_ahead.clear();
        // Shift comes first, so Shift with the command key gives a Range that carries the command
        // flag and not a bare Focus.
        if (k->mods.shift)
            call.out.select = app::select::Range{row, k->mods.command()};
        else if (k->mods.command())
            call.out.select = app::select::Focus{row};
        else
            call.out.select = app::select::Single{row};
        return true;
    }
    return false;
}

void menu_keys(ListCall& call, const std::vector<KeyPress>& keys) {
    const KeyPress* menu = find_key(keys, Key::ContextMenu);
    const KeyPress* f10 = find_key(keys, Key::F10);
    if (menu == nullptr && !(f10 && f10->mods.shift && !f10->mods.alt && !f10->mods.ctrl)) return;
    const ListGeometry& g = call.geo;
    RowMenuRequest req;
    req.row = call.focus;
    if (call.focus) {
        const float f = static_cast<float>(g.first_row(call.g.scroll_y));
        // The lower edge of the focus row. With y0 40, first row 10, rows of 18 and focus 12 it is
        // 40 + 3 * 18 = 94.
        float y = g.y0 + static_cast<float>(*call.focus + 1) * g.h - f * g.h;
        // A focus row scrolled out of sight still puts the menu at the edge of the rows area.
        // std::clamp needs its bounds in order, so an area without height falls back to y0.
        y = g.y1 > g.y0 ? std::clamp(y, g.y0, g.y1) : g.y0;
        req.position = {g.x0 + 20, y};
    } else {
        req.position = {g.x0 + 20, g.y0 + 4};
    }
    call.out.menu = req;
}

// Plain Enter opens and Alt+Enter asks for properties; Enter with only Shift or Ctrl does nothing.
void enter_keys(ListCall& call, const std::vector<KeyPress>& keys) {
    if (!call.focus) return;
    for (const KeyPress& k : keys) {
        if (k.key != Key::Enter) continue;
        if (k.mods.none()) call.out.open_focus = true;
        if (k.mods.alt) call.out.properties_focus = true;
    }
}

// Reads the text events without removing them; list_keyboard does that once type_ahead is done.
std::string typed_text(FrameInput& in) {
    std::string typed;
    for (const Event& e : in.events())
        if (const auto* t = std::get_if<Event::Text>(&e.what)) typed += t->utf8;
    return typed;
}

// Measures the first UTF-8 character by counting its continuation bytes (10xxxxxx), then compares
// the rest in steps of that length. "aaa" and "éé" (two steps of 2 bytes) pass, "ab" fails, and a
// single character fails because nothing is repeated yet.
bool one_character_repeated(std::string_view text) {
    if (text.empty()) return false;
    std::size_t len = 1;
    while (len < text.size() && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) ++len;
    if (text.size() % len != 0 || text.size() == len) return false;
    for (std::size_t at = len; at < text.size(); at += len)
        if (text.compare(at, len, text.substr(0, len)) != 0) return false;
    return true;
}

void type_ahead(ListCall& call, const std::vector<KeyPress>& keys) {
    FrameInput& in = call.ui.input();
    const double now = in.time();
    // A pause of more than a second starts a new search.
    if (now - call.g.last_typed > 1.0) call.g.type_ahead.clear();
    const Modifiers mods = in.modifiers();
    std::string typed = (mods.ctrl || mods.alt) ? std::string() : typed_text(in);
    // A space typed with an empty buffer acts on the selection; once a search has begun it is part
    // of the name, as in "my file". Ctrl+Space comes here too, since text typed with Ctrl or Alt
    // is dropped above.
    if (typed.empty() || (typed == " " && call.g.type_ahead.empty())) {
        const KeyPress* space = find_key(keys, Key::Space);
        if (space && call.focus) {
            const std::size_t v = *call.focus;
            if (space->mods.command())
                call.out.select = app::select::Toggle{v};
            else if (space->mods.shift)
                call.out.select = app::select::Range{v, false};
            else
                call.out.select = app::select::Single{v};
        }
        return;
    }
    call.g.type_ahead += i18n::lower_text(typed);
    call.g.last_typed = now;
    const std::string& t = call.g.type_ahead;
    const bool repeated = one_character_repeated(t);
    std::size_t len = 1;
    while (len < t.size() && (static_cast<unsigned char>(t[len]) & 0xC0) == 0x80) ++len;
    const std::string search = repeated ? t.substr(0, len) : t;
    std::size_t start = 0;
    // A repeated character steps on: "aa" looks for "a" from the row after the focus. A growing
    // prefix starts at the focus row itself, so "ab" after "a" can stay where it is if that row
    // still matches.
    if (call.focus) start = repeated ? *call.focus + 1 : *call.focus;
    const auto hit = find_row_by_prefix(call.rows, start, 0, call.geo.n, search);
    // Without a hit the selection stays, but the typed text remains in the buffer until the pause
    // or a navigation key clears it.
    if (!hit) return;
    call.g.pending_focus = *hit;
    call.out.select = app::select::Single{*hit};
}

}  // namespace

void list_keyboard(ListCall& call) {
    FrameInput& in = call.ui.input();
    const std::vector<KeyPress> keys = take_keys(in);
    if (navigate(call, keys)) return;
    menu_keys(call, keys);
    enter_keys(call, keys);
    type_ahead(call, keys);
    // The typed text was the list's.
    in.take_if([](const Event& e) { return std::holds_alternative<Event::Text>(e.what); });
}

}  // namespace kzo::window::list_detail
