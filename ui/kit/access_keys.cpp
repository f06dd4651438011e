/*
 * Handles access keys, from the '&' in a caption to the key press that triggers it, and decides
 * when keyboard cues and focus rings show. parse_access_key yields the plain text and a character
 * index, the same unit access_letter_span uses to place an underline, and access_key_of yields the
 * letter in a form that take_access_key can match. Two flags live in the context's memory: one for
 * the cues, which is only ever switched on here, and one per viewport for keyboard use. The flags
 * are worked out from the events as they arrived, while take_access_key removes what it matches
 * from the input.
 */
#include "ui/kit/access_keys.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/text_case.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

// Returns the first and the last pixel column of the letter, both included: a letter 7 wide
// starting at 30 gives {30, 36}. letter_index counts code points, not bytes, so the loop below
// walks the UTF-8 text to find the byte offset.
std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x, bool rtl) {
    // Prefix: the first letter_index characters; the letter: the next one (empty past the end).
    std::size_t begin = 0;
    for (std::size_t i = 0; i < letter_index && begin < text.size(); ++i) {
        begin += platform::next_code_point(text, begin).length;
    }
    char32_t letter = 0;
    std::size_t end = begin;
    if (begin < text.size()) {
        const auto c = platform::next_code_point(text, begin);
        letter = c.value;
        end = begin + c.length;
    }
    Fonts& fonts = ctx.fonts();
    const float measured = fonts.width(text.substr(begin, end - begin), font);
    if (!rtl) {
        const float x0 = x + fonts.width(text.substr(0, begin), font);
        return {x0, x0 + measured - 1};
    }
    // Right to left: the letter's glyph in the laid-out text, the (k + 1)-th of its kind in reading order
    // when it occurs k times in the prefix.
    std::size_t k = 0;
    // Counts earlier copies of the same letter. In "abab" with index 2 the letter is 'a' and the
    // prefix holds one, so k is 1 and the second matching cluster is the one wanted.
    for (std::size_t pos = 0; pos < begin;) {
        const auto c = platform::next_code_point(text, pos);
        if (c.value == letter) ++k;
        pos += c.length;
    }
    const auto block = fonts.line(text, font, std::nullopt, Dir::Rtl);
    if (letter != 0 && !block->rows.empty()) {
        std::vector<const Cluster*> same;
        for (const auto& c : block->rows.front().clusters) {
            // Offsets belong to the block's own text, so the letter is read from there and not
            // from the argument. Only a cluster's first code point is compared; a letter joined
            // into another's cluster is not found and ends at the fallback below.
            if (c.byte_begin < block->text.size() &&
                platform::next_code_point(block->text, c.byte_begin).value == letter) {
                same.push_back(&c);
            }
        }
        // Sorting by byte offset puts the clusters in text order, the order k was counted in,
        // whatever order the layout lists them in.
        std::ranges::sort(same, {}, &Cluster::byte_begin);
        if (k < same.size()) {
            const float x0 = x + same[k]->x;
            // A width of at least 1 keeps the end of the span from falling before its start.
            const float w = std::max(std::round(same[k]->width), 1.0f);
            return {x0, x0 + w - 1};
        }
    }
    return {x, x + measured - 1};
}

std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x) {
    return access_letter_span(ctx, font, text, letter_index, x, i18n::active_language_is_right_to_left());
}

}  // namespace kzo::ui

namespace kzo::ui {

namespace {

Id cues_id() {
    return Id::from("keyboard-cues");
}

// Shift may be held too. Ctrl is ruled out, which also leaves alone the characters typed with
// AltGr where that key is reported as Ctrl plus Alt.
bool alt_only(Modifiers m) {
    return m.alt && !m.ctrl && !m.super;
}

bool is_navigation(Key k) {
    switch (k) {
        case Key::Down:
        case Key::Left:
        case Key::Right:
        case Key::Up:
        case Key::Tab:
        case Key::Enter:
        case Key::Space:
        case Key::Home:
        case Key::End:
        case Key::PageUp:
        case Key::PageDown:
        case Key::F6:
            return true;
        default:
            return false;
    }
}

// Presses of the named key with Alt and without Ctrl (Shift ignored).
bool take_alt_key(FrameInput& in, std::string_view letter) {
    const auto key = key_from_name(platform::to_ascii_upper(letter));
    // A letter that names no key is not an error: take_access_key then tries the text that was
    // typed.
    if (!key) return false;
    const auto taken = in.take_if([&](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k != nullptr && k->pressed && k->key == *key && alt_only(k->mods);
    });
    // Only whether something was taken matters, so two presses within one frame count as one
    // activation.
    return !taken.empty();
}

// The text that Alt plus the key produced, compared in lower case; the first match is removed.
bool take_alt_text(FrameInput& in, std::string_view letter) {
    const std::string lower = i18n::lower_text(letter);
    const bool alt_now = alt_only(in.modifiers());
    bool alt_press = false;
    auto& events = in.events();
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (const auto* k = std::get_if<Event::KeyE>(&it->what); k != nullptr && k->pressed) {
            // Remembers the modifiers of the latest key press for the text that follows it. If Alt
            // goes down, the key is typed and Alt is released within one frame, alt_now is already
            // false but alt_press still lets the text match.
            alt_press = alt_only(k->mods);
        } else if (const auto* t = std::get_if<Event::Text>(&it->what)) {
            if ((alt_now || alt_press) && i18n::lower_text(t->utf8) == lower) {
                // Erasing invalidates the iterator, so the function returns at once and the loop
                // does not go on.
                events.erase(it);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// "Sa&ve" gives the plain text "Save" and index 2; "R&&D" gives "R&D" and no index. The index
// counts characters of the plain text, so multi-byte letters before the mark count as one. With
// several marks the last one wins.
AccessKeyText parse_access_key(std::string_view caption) {
    AccessKeyText out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < caption.size();) {
        // The size check makes a '&' at the very end an ordinary character, and keeps the look at
        // the next byte within the caption.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            if (caption[i + 1] == '&') {
                out.plain += '&';
                ++chars;
                i += 2;
                continue;
            }
            out.index = chars;
            ++i;
            continue;
        }
        const auto c = platform::next_code_point(caption, i);
        out.plain.append(caption.substr(i, c.length));
        ++chars;
        i += c.length;
    }
    return out;
}

std::optional<std::string> access_key_of(std::string_view caption) {
    const auto parsed = parse_access_key(caption);
    if (!parsed.index) return std::nullopt;
    // Turns the character index back into a byte offset, since the letter may follow multi-byte
    // characters. "Sa&ve" ends here at byte 2 and returns "v".
    std::size_t pos = 0;
    for (std::size_t i = 0; i < *parsed.index && pos < parsed.plain.size(); ++i) {
        pos += platform::next_code_point(parsed.plain, pos).length;
    }
    if (pos >= parsed.plain.size()) return std::nullopt;
    const auto c = platform::next_code_point(parsed.plain, pos);
    return i18n::lower_text(std::string_view(parsed.plain).substr(pos, c.length));
}

void show_keyboard_cues(Context& ctx) {
    ctx.memory().put(cues_id(), true);
}

// The theme flag overrides the stored one. Before the first put there is no stored value, and the
// null pointer reads as not shown.
bool keyboard_cues_shown(Context& ctx) {
    if (theme::theme_flag(theme::Flag::AccessKeysAlways)) return true;
    const bool* shown = ctx.memory().get<bool>(cues_id());
    return shown != nullptr && *shown;
}

// Looks at the events as well as the current modifiers, so a tap of Alt that begins and ends
// within one frame still turns the cues on.
void update_keyboard_cues(Context& ctx) {
    const FrameInput& in = ctx.input();
    bool used = alt_only(in.modifiers());
    for (const auto& e : in.arrived()) {
        if (const auto* k = std::get_if<Event::KeyE>(&e.what)) used |= k->pressed && alt_only(k->mods);
        if (const auto* m = std::get_if<Event::ModsChanged>(&e.what)) used |= alt_only(m->mods);
    }
    if (used) show_keyboard_cues(ctx);
}

bool keyboard_in_use(Context& ctx) {
    const FrameInput& in = ctx.input();
    bool navigation = false, pointer_pressed = false;
    // As they arrived: the context takes Tab, and focused widgets Space and Enter, before any ring is drawn.
    for (const auto& e : in.arrived()) {
        if (const auto* k = std::get_if<Event::KeyE>(&e.what))
            navigation |= k->pressed && is_navigation(k->key);
        if (const auto* b = std::get_if<Event::ButtonE>(&e.what)) pointer_pressed |= b->pressed;
    }
    // The id includes the viewport, so a click in one window does not switch off the focus ring in
    // another.
    const Id id = Id::of("keyboard-in-use", ctx.current_viewport());
    const bool* stored = ctx.memory().get<bool>(id);
    // A navigation key wins over a pointer press in the same frame, a press alone gives false, and
    // with neither the stored value stands, or false if there is none. Asking again with the same
    // events gives the same answer, so several widgets may call this in one frame.
    const bool value = navigation || (!pointer_pressed && stored != nullptr && *stored);
    ctx.memory().put(id, value);
    return value;
}

bool take_access_key(Context& ctx, std::string_view letter) {
    FrameInput& in = ctx.input();
    return take_alt_key(in, letter) || take_alt_text(in, letter);
}

void paint_focus_ring(Context& ctx, Painter& p, Rect r, float radius) {
    if (!keyboard_in_use(ctx)) return;
    const Rgba8 colour = theme::theme_colour(theme::Role::FocusRing);
    const auto styles = theme::control_styles(theme::Control::Focus);
    const std::uint8_t style = theme::theme_control(theme::Control::Focus);
    // A style number beyond the list falls back to the first style, so the list must have at least
    // one entry.
    const std::string_view name = style < styles.size() ? styles[style] : styles[0];
    if (name == "dotted") {
        // The last pixel column and row inside the rectangle. For a width of 10 from 0 the top and
        // bottom dots stand at 0, 2, 4, 6 and 8, and the right-hand column of dots at 9.
        const float x1 = r.max.x - 1, y1 = r.max.y - 1;
        auto dot = [&](float x, float y) { fill_rect_snapped(p, Rect::from_size({x, y}, {1, 1}), colour); };
        for (float x = r.min.x; x <= x1; x += 2) {
            dot(x, r.min.y);
            dot(x, y1);
        }
        for (float y = r.min.y; y <= y1; y += 2) {
            dot(r.min.x, y);
            dot(x1, y);
        }
        return;
    }
    // Clamped before the cast, because a float outside 0 to 255 has no defined value as an 8-bit
    // integer.
    const auto rr = static_cast<std::uint8_t>(std::clamp(std::round(radius), 0.0f, 255.0f));
    // The stroke goes inside the rectangle, so the ring takes no room beyond the widget's bounds
    // even at the width of 2.
    p.rect_stroke(r, Radii::all(rr), Stroke{name == "ring" ? 2.0f : 1.0f, colour}, StrokeKind::Inside);
}

}  // namespace kzo::ui
