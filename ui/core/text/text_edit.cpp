/*
 * Runs one pass of a text field: it reads the kept caret, undo and scroll state, applies pointer
 * and keyboard input, paints, and stores the state again. The text is laid out first, because hit
 * tests and caret moves ask the block, while an Editor makes the changes to the caller's string.
 * Offsets in the state are bytes of the real text; for a password the block holds bullets, so
 * shown_of and real_of convert between the two. After an edit the block must be laid out again
 * before an offset is looked up in it.
 */
#include "ui/core/text/text_edit.hpp"

#include <algorithm>
#include <cmath>

#include "ui/core/context.hpp"
#include "ui/core/scroll_area.hpp"
#include "ui/core/text/text_breaks.hpp"

namespace kzo::ui {

namespace {

constexpr std::string_view kBullet = "\u2022";

// What the edit keeps besides the shared TextEditState.
struct EditExtra {
    bool typing = false;  // the last change was typed text: more typing joins its undo step
    float scroll_x = 0;   // single-line: pt of text hidden at the left
};

// One bullet per grapheme, not per byte, so a caret step over the mask matches one over the text:
// "né" is 3 bytes and becomes 2 bullets of 3 bytes each.
std::string masked_text(std::string_view text) {
    std::string out;
    for (std::size_t n = grapheme_count(text); n > 0; --n) out += kBullet;
    return out;
}

// Text that may go into the edit: control characters out, line breaks only in a multi-line edit
// (a single-line edit gets a space for each).
std::string insertable(std::string_view in, bool multiline) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            // Drops the \r of a pair and lets the \n after it make the break, so "a\r\nb" gets one
            // break instead of two.
            if (i + 1 < in.size() && in[i + 1] == '\n') continue;
            out += multiline ? '\n' : ' ';
        } else if (c == '\n') {
            out += multiline ? '\n' : ' ';
        } else if (c == '\t') {
            out += multiline ? '\t' : ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            // The unsigned cast in the test lets bytes of 0x80 and up through; as signed chars
            // they would be negative, and non-ASCII text would be lost.
            out += c;
        }
    }
    return out;
}

// Works through references to the caller's string and to text_edit's local state, which must
// outlive it. Text changes go through replace() or step(), which also set the flags that ask for a
// new layout and for scrolling.
class Editor {
  public:
    Editor(std::string& text, TextEditState& st, EditExtra& extra, const TextEditOptions& opt)
        : text_(text), st_(st), extra_(extra), opt_(opt) {
        // The caller may have changed the string since the last pass, so both offsets are clamped
        // and moved back onto a grapheme boundary.
        st_.caret = grapheme_floor(text_, st_.caret);
        st_.anchor = grapheme_floor(text_, st_.anchor);
    }

    bool changed = false;
    bool moved = false;

    std::size_t sel_min() const { return std::min(st_.caret, st_.anchor); }
    std::size_t sel_max() const { return std::max(st_.caret, st_.anchor); }
    bool has_selection() const { return st_.caret != st_.anchor; }

    void move_to(std::size_t pos, bool extend) {
        st_.caret = std::min(pos, text_.size());
        if (!extend) st_.anchor = st_.caret;
        extra_.typing = false;
        moved = true;
    }

    // Must run before the text changes, since it saves the state that undo returns to. With a
    // limit of 3, a fourth snapshot pushes out the oldest. The undone states no longer follow from
    // the new text, so redo is emptied.
    void remember() {
        st_.undo.push_back(snapshot());
        if (st_.undo.size() > opt_.undo_limit) st_.undo.erase(st_.undo.begin());
        st_.redo.clear();
    }

    void replace(std::size_t b, std::size_t e, std::string_view with, bool typing) {
        // Backspace at 0 and Delete at the end arrive here with nothing to do; they must not leave
        // an undo step or set changed.
        if (b == e && with.empty()) return;
        // Only the first insert of a typing run takes a snapshot, so "a", "b" and "c" typed in
        // turn are undone together. The flag is kept in EditExtra, which lets a run go on across
        // passes; a caret move ends it.
        if (!(typing && extra_.typing)) remember();
        text_.replace(b, e - b, with);
        st_.caret = st_.anchor = b + with.size();
        extra_.typing = typing;
        changed = moved = true;
    }

    void insert(std::string_view s, bool typing) { replace(sel_min(), sel_max(), s, typing); }

    void erase(std::size_t b, std::size_t e) { replace(std::min(b, e), std::max(b, e), {}, false); }

    void undo() { step(st_.undo, st_.redo); }
    void redo() { step(st_.redo, st_.undo); }

    // Word steps; a masked edit never shows where its words are, so they go to the ends.
    std::size_t word_back(std::size_t pos) const { return opt_.password ? 0 : prev_word_start(text_, pos); }
    std::size_t word_forward(std::size_t pos) const {
        return opt_.password ? text_.size() : next_word_end(text_, pos);
    }

    std::string selected() const { return text_.substr(sel_min(), sel_max() - sel_min()); }

  private:
    TextEditSnapshot snapshot() const { return {text_, st_.caret, st_.anchor}; }

    // Undo or redo: the text goes back with the caret and selection it had.
    void step(std::vector<TextEditSnapshot>& from, std::vector<TextEditSnapshot>& to) {
        if (from.empty()) return;
        // The current state goes onto the other stack before text_ is overwritten, which is what
        // makes an undo redoable and the reverse. remember() would not do here, as it clears the
        // redo stack.
        to.push_back(snapshot());
        TextEditSnapshot s = std::move(from.back());
        from.pop_back();
        text_ = std::move(s.text);
        st_.caret = grapheme_floor(text_, std::min(s.caret, text_.size()));
        st_.anchor = grapheme_floor(text_, std::min(s.anchor, text_.size()));
        extra_.typing = false;
        changed = moved = true;
    }

    std::string& text_;
    TextEditState& st_;
    EditExtra& extra_;
    const TextEditOptions& opt_;
};

bool is_key(const Event& e, const Event::KeyE*& out) {
    out = std::get_if<Event::KeyE>(&e.what);
    return out != nullptr && out->pressed;
}

}  // namespace

std::size_t masked_offset(std::string_view text, std::size_t real) {
    const auto g = grapheme_boundaries(text);
    // Boundary 0 is never above real, so the subtraction cannot wrap. "né" has boundaries {0,1,3}:
    // real 3 gives k = 2 and offset 6, while real 2, inside the é, gives k = 1 and offset 3.
    const auto k = static_cast<std::size_t>(std::upper_bound(g.begin(), g.end(), real) - g.begin()) - 1;
    return k * kBullet.size();
}

std::size_t real_offset(std::string_view text, std::size_t masked) {
    const auto g = grapheme_boundaries(text);
    // An offset inside a bullet rounds down to its start, and one past the mask stops at the
    // text's end: in "né" 4 gives 1, and 6 and 9 both give 3.
    return g[std::min(masked / kBullet.size(), g.size() - 1)];
}

TextEditOutput text_edit(Ui& ui, Rect rect, Id id, std::string& text, const TextEditOptions& opt) {
    Context& ctx = ui.ctx();
    Fonts& fonts = ctx.fonts();
    TextEditOutput out;
    // The widget's area: a multi-line edit takes the height of its text as laid out last pass.
    EditExtra extra = ctx.memory().get_or<EditExtra>(id.with("text-edit-extra"));
    // st and extra are local copies, stored again near the end. A return before that would lose
    // caret and undo changes while the text, edited through its reference, kept its own.
    TextEditState st = ctx.memory().text_edit(id);
    st.caret = std::min(st.caret, text.size());
    st.anchor = std::min(st.anchor, text.size());

    auto lay_out = [&](const std::string& t) {
        TextJob job;
        job.text = opt.password ? masked_text(t) : t;
        job.runs.push_back(TextJob::Run{0, job.text.size(), opt.font, opt.text_colour});
        job.paragraph = opt.direction;
        if (opt.multiline) job.wrap_width = rect.width();
        return fonts.layout(job);
    };
    // Offsets pass through this pair when they enter or leave the block. Both read text when
    // called, so they follow edits made earlier in the pass.
    auto shown_of = [&](std::size_t real) { return opt.password ? masked_offset(text, real) : real; };
    auto real_of = [&](std::size_t shown) { return opt.password ? real_offset(text, shown) : shown; };

    auto block = lay_out(text);
    Rect area = rect;
    if (opt.multiline) area.max.y = std::max(rect.max.y, rect.min.y + block->rect.height());
    // Drag without click: a click sense would turn Space and Enter on the focused edit into activations.
    const Response resp = ui.interact(area, id, Sense{true, false, true, true});
    if (resp.hovered && ui.enabled()) ctx.set_cursor(CursorIcon::Text);

    // Where the block goes: single-line text is centred vertically and scrolled sideways.
    auto origin_for = [&](const TextBlock& b, float scroll_x) {
        if (opt.multiline) {
            return Vec2{opt.align == Align::Right ? rect.max.x - b.rect.width() : rect.min.x, rect.min.y};
        }
        const float y = rect.min.y + std::floor((rect.height() - b.rect.height()) / 2);
        if (opt.align == Align::Right && b.rect.width() <= rect.width())
            return Vec2{rect.max.x - b.rect.width(), y};
        return Vec2{rect.min.x - scroll_x, y};
    };
    // Hit tests use the scroll offset kept from the last pass, because that is how the text the
    // user pointed at was painted. The origin is worked out again after the input.
    Vec2 origin = origin_for(*block, extra.scroll_x);

    Editor ed(text, st, extra, opt);
    FrameInput& in = ui.input();
    const auto& pointer = in.pointer();
    // The pointer: a press places the caret (Shift extends), a drag extends, a double click takes a word.
    if (ui.enabled() && resp.down_on && pointer.pos) {
        bool pressed_now = false;
        for (const auto& e : in.events()) {
            if (const auto* b = std::get_if<Event::ButtonE>(&e.what);
                b != nullptr && b->pressed && b->button == Button::Primary && area.contains(b->pos))
                pressed_now = true;
        }
        const std::size_t at = real_of(block->hit(*pointer.pos - origin));
        if (pressed_now) {
            ed.move_to(at, in.modifiers().shift);
        } else if (at != st.caret) {
            // Skipped while the pointer rests on the same offset, since move_to would end a typing
            // run and report a move.
            ed.move_to(at, true);
        }
    }
    if (ui.enabled() && resp.double_clicked && !opt.password) {
        // Starts from the caret, which the press has already placed. With the anchor at the word's
        // start, a later Shift move extends from there.
        auto [b, e] = word_at(text, st.caret);
        st.anchor = b;
        st.caret = e;
    } else if (ui.enabled() && resp.double_clicked) {
        st.anchor = 0;
        st.caret = text.size();
    }

    if (ui.enabled() && resp.has_focus) {
        const bool forward_is_right = opt.direction == Dir::Ltr;
        // The block as the text stands now: earlier events of this pass may have edited it.
        auto current_block = [&]() -> const TextBlock& {
            // changed stays true after the first edit, so comparing the texts spares later keys a
            // needless layout. For a password the bullets are compared, and swapping one character
            // for another needs no new block. The returned reference holds until block is next
            // replaced.
            if (ed.changed && block->text != (opt.password ? masked_text(text) : text)) block = lay_out(text);
            return *block;
        };
        auto& evs = in.events();
        for (auto it = evs.begin(); it != evs.end();) {
            // Branches that decline an event set this to false, which leaves it in the list. Text
            // filtered down to nothing and Copy without a selection still count as used.
            bool used = true;
            const Event::KeyE* k = nullptr;
            if (const auto* t = std::get_if<Event::Text>(&it->what)) {
                const std::string s = insertable(t->utf8, opt.multiline);
                if (!s.empty()) ed.insert(s, true);
            } else if (const auto* p = std::get_if<Event::Paste>(&it->what)) {
                const std::string s = insertable(p->utf8, opt.multiline);
                if (!s.empty()) ed.insert(s, false);
            } else if (std::holds_alternative<Event::Copy>(it->what)) {
                if (!opt.password && ed.has_selection()) ctx.copy_text(ed.selected());
            } else if (std::holds_alternative<Event::Cut>(it->what)) {
                if (!opt.password && ed.has_selection()) {
                    // Copied first, because erasing collapses the selection that selected() reads.
                    ctx.copy_text(ed.selected());
                    ed.erase(ed.sel_min(), ed.sel_max());
                }
            } else if (is_key(*it, k)) {
                const Modifiers m = k->mods;
                const bool word = m.ctrl;
                switch (k->key) {
                    case Key::Left:
                    case Key::Right: {
                        const bool right = k->key == Key::Right;
                        if (word) {
                            // Word steps follow the reading direction of the paragraph.
                            const bool forward = right == forward_is_right;
                            // In an Rtl paragraph Ctrl+Left has right and forward_is_right both
                            // false, so forward is true and the caret goes to a word's end.
                            ed.move_to(forward ? ed.word_forward(st.caret) : ed.word_back(st.caret), m.shift);
                            break;
                        }
                        const auto& b = current_block();
                        if (!m.shift && ed.has_selection()) {
                            // Collapse to the end of the selection that is drawn further that way.
                            const float x_min = b.caret_rect(shown_of(ed.sel_min())).min.x;
                            const float x_max = b.caret_rect(shown_of(ed.sel_max())).min.x;
                            // In right-to-left text the ends may be drawn at x_min 80 and x_max
                            // 40; this is then false, and Right picks sel_min, the end at 80.
                            const bool max_is_right = x_max >= x_min;
                            ed.move_to(right == max_is_right ? ed.sel_max() : ed.sel_min(), false);
                            break;
                        }
                        const std::size_t at = shown_of(st.caret);
                        std::optional<std::size_t> to = b.visual_step(at, right);
                        if (!to && opt.multiline && !b.rows.empty()) {
                            // Past the row's edge: into the row before or after in reading order, at
                            // the edge it enters from.
                            const std::size_t r = b.row_of(at);
                            const bool next = right == forward_is_right;
                            if (next && r + 1 < b.rows.size()) {
                                // Right in an Ltr paragraph enters the next row at its left end,
                                // hence !right; Left in an Rtl paragraph enters it at the right
                                // end.
                                to = b.visual_row_end(r + 1, !right, b.rows[r + 1].byte_begin);
                            } else if (!next && r > 0) {
                                to = b.visual_row_end(r - 1, !right, b.rows[r - 1].byte_end);
                            }
                        }
                        // Without a target the key is still used up, but the caret, the selection
                        // and the typing run stay as they are.
                        if (to) ed.move_to(real_of(*to), m.shift);
                        break;
                    }
                    case Key::Home:
                    case Key::End: {
                        const bool home = k->key == Key::Home;
                        std::size_t to = home ? 0 : text.size();
                        if (!word) {
                            // The line's ends on screen: Home is the side reading starts from.
                            const auto& b = current_block();
                            if (!b.rows.empty()) {
                                const std::size_t r = b.row_of(shown_of(st.caret));
                                // Home in Ltr is true != true, the left end; Home in Rtl is true
                                // != false, the right end.
                                const bool to_right = home != forward_is_right;
                                to = real_of(b.visual_row_end(
                                    r, to_right, home ? b.rows[r].byte_begin : b.rows[r].byte_end));
                            }
                        }
                        ed.move_to(to, m.shift);
                        break;
                    }
                    case Key::Up:
                    case Key::Down: {
                        if (!opt.multiline) {
                            used = false;
                            break;
                        }
                        const auto& b = current_block();
                        const Rect c = b.caret_rect(shown_of(st.caret));
                        // A point just outside the caret's rectangle falls into the neighbouring
                        // row: for a caret from 16 to 32, Up tests 15 and Down 33. From a row at
                        // the block's top, Up gives -1 and so goes to the text's start.
                        const float y = k->key == Key::Up ? c.min.y - 1 : c.max.y + 1;
                        if (y < 0) {
                            ed.move_to(0, m.shift);
                        } else if (y >= b.rect.max.y) {
                            ed.move_to(text.size(), m.shift);
                        } else {
                            ed.move_to(real_of(b.hit({c.min.x, y})), m.shift);
                        }
                        break;
                    }
                    case Key::Backspace:
                        if (word && opt.password) {
                            // As Shift+Home, then Backspace: the caret goes to the start keeping the anchor,
                            // and all before the anchor is deleted.
                            ed.erase(0, st.anchor);
                        } else if (ed.has_selection()) {
                            ed.erase(ed.sel_min(), ed.sel_max());
                        } else {
                            // A selection is handled before this, so Ctrl+Backspace then removes
                            // just the selection. With the caret at 0 both helpers return 0, and
                            // replace() does nothing.
                            ed.erase(word ? ed.word_back(st.caret) : prev_grapheme(text, st.caret), st.caret);
                        }
                        break;
                    case Key::Delete:
                        if (word && opt.password) {
                            // As Shift+End, then Delete.
                            ed.erase(st.anchor, text.size());
                        } else if (ed.has_selection()) {
                            ed.erase(ed.sel_min(), ed.sel_max());
                        } else {
                            ed.erase(st.caret,
                                     word ? ed.word_forward(st.caret) : next_grapheme(text, st.caret));
                        }
                        break;
                    case Key::A:
                        if (word && !m.shift && !m.alt) {
                            // Set directly and then extended from, since move_to without extend
                            // would pull the anchor to the end too.
                            st.anchor = 0;
                            ed.move_to(text.size(), true);
                        } else {
                            used = false;
                        }
                        break;
                    case Key::Z:
                        if (word && !m.alt) {
                            m.shift ? ed.redo() : ed.undo();
                        } else {
                            used = false;
                        }
                        break;
                    case Key::Y:
                        if (word && !m.alt && !m.shift) {
                            ed.redo();
                        } else {
                            used = false;
                        }
                        break;
                    case Key::Enter:
                        if (opt.multiline && !m.ctrl && !m.alt) {
                            // Not counted as typing, so "ab", Enter and "cd" make three undo
                            // steps.
                            ed.insert("\n", false);
                        } else {
                            used = false;
                        }
                        break;
                    default:
                        used = false;
                }
            } else {
                used = false;
            }
            // A press the edit acted on is taken out; its release is left to others.
            it = used ? evs.erase(it) : it + 1;
        }
    }

    if (ed.changed) block = lay_out(text);
    if (opt.multiline) area.max.y = std::max(rect.max.y, rect.min.y + block->rect.height());
    const std::size_t shown_caret = shown_of(st.caret);
    const Rect caret_in_block = block->caret_rect(shown_caret);
    // Single-line: scroll sideways so the caret stays inside the edit.
    if (!opt.multiline) {
        const float text_w = block->rect.width(), view_w = rect.width();
        // One physical pixel in points, 0.5 at a ppp of 2; the lower bound prevents a division by
        // zero.
        const float caret_w = 1 / std::max(ui.painter().ppp(), 0.01f);
        float sx = extra.scroll_x;
        // In a view 100 wide with caret_w 1, a caret at 130 makes sx 31 and is drawn at 99. If it
        // then goes back to 20, the next test sets sx to 20.
        if (caret_in_block.min.x - sx > view_w - caret_w) sx = caret_in_block.min.x - view_w + caret_w;
        if (caret_in_block.min.x - sx < 0) sx = caret_in_block.min.x;
        // Shrinking text must not stay scrolled away: in that view a text 130 wide allows up to
        // 31, one 80 wide allows 0. The inner max also keeps the upper bound from falling below
        // the lower, which std::clamp requires.
        extra.scroll_x = std::clamp(sx, 0.0f, std::max(0.0f, text_w + caret_w - view_w));
        if (opt.align == Align::Right && text_w <= view_w) extra.scroll_x = 0;
    }
    origin = origin_for(*block, extra.scroll_x);

    // Paint: selection, text, caret.
    Painter painter = ui.painter().clipped(opt.multiline ? area : rect);
    if (resp.has_focus && st.caret != st.anchor) {
        // A selection may need several rectangles, as when it spans rows. They are painted before
        // the text so that they don't cover it.
        for (const Rect& r : block->range_rects(shown_of(std::min(st.caret, st.anchor)),
                                                shown_of(std::max(st.caret, st.anchor)))) {
            painter.rect_crisp(r.translated(origin), opt.selection_colour);
        }
    }
    painter.text(origin, block, opt.text_colour);
    const Rect caret = caret_in_block.translated(origin);
    if (resp.has_focus && ui.enabled()) {
        const float ppp = painter.ppp();
        // Snapped to the pixel grid to keep the line sharp: 10.3 at a ppp of 2 is 20.6 pixels,
        // rounded to 21, which is 10.5.
        const float x = std::round(caret.min.x * ppp) / ppp;
        painter.rect_crisp(Rect{{x, caret.min.y}, {x + 1 / ppp, caret.max.y}}, opt.caret_colour);
    }
    if (opt.multiline) {
        scroll_content_reach(ui, area);
        // Asked for only in a pass that moved the caret or changed the text, so an idle focused
        // edit makes no such request.
        if (resp.has_focus && (ed.moved || ed.changed)) scroll_keep_in_view(ui, caret);
    }

    AccessNode& node = ctx.access().node(id);
    node.role = opt.multiline ? Role::MultilineTextInput : Role::TextInput;
    // For a password the accessibility node gets the block's bullets, which give its length in
    // graphemes but not its characters.
    node.value = opt.password ? block->text : text;
    node.bounds = area;
    node.enabled = ui.enabled();

    ctx.memory().text_edit(id) = st;
    ctx.memory().put(id.with("text-edit-extra"), extra);
    out.response = resp;
    out.response.changed = ed.changed;
    out.changed = ed.changed;
    out.caret = st.caret;
    out.anchor = st.anchor;
    out.caret_rect = caret;
    out.text_origin = origin;
    out.block = block;
    return out;
}

}  // namespace kzo::ui
