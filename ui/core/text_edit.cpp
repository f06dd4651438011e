#include "ui/core/text_edit.hpp"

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
            if (i + 1 < in.size() && in[i + 1] == '\n') continue;
            out += multiline ? '\n' : ' ';
        } else if (c == '\n') {
            out += multiline ? '\n' : ' ';
        } else if (c == '\t') {
            out += multiline ? '\t' : ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            out += c;
        }
    }
    return out;
}

class Editor {
  public:
    Editor(std::string& text, TextEditState& st, EditExtra& extra, const TextEditOptions& opt)
        : text_(text), st_(st), extra_(extra), opt_(opt) {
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

    void remember() {
        st_.undo.push_back(snapshot());
        if (st_.undo.size() > opt_.undo_limit) st_.undo.erase(st_.undo.begin());
        st_.redo.clear();
    }

    void replace(std::size_t b, std::size_t e, std::string_view with, bool typing) {
        if (b == e && with.empty()) return;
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

bool primary_pressed_in(FrameInput& in, Rect area) {
    for (const auto& e : in.events()) {
        if (const auto* b = std::get_if<Event::ButtonE>(&e.what);
            b != nullptr && b->pressed && b->button == Button::Primary && area.contains(b->pos))
            return true;
    }
    return false;
}

TextEditState clamped(TextEditState st, std::size_t size) {
    st.caret = std::min(st.caret, size);
    st.anchor = std::min(st.anchor, size);
    return st;
}

// One pass of an edit: the text laid out, the area it takes, and the steps that read input, paint and keep.
class EditPass {
  public:
    EditPass(Ui& ui, Rect rect, Id id, std::string& text, const TextEditOptions& opt)
        : ui_(ui),
          ctx_(ui.ctx()),
          rect_(rect),
          id_(id),
          text_(text),
          opt_(opt),
          extra_(ctx_.memory().get_or<EditExtra>(id.with("text-edit-extra"))),
          st_(clamped(ctx_.memory().text_edit(id), text.size())),
          ed_(text, st_, extra_, opt) {
        block_ = lay_out();
        fit_area();
        // Drag without click: a click sense would turn Space and Enter on the focused edit into activations.
        resp_ = ui.interact(area_, id, Sense{true, false, true, true});
        if (resp_.hovered && ui.enabled()) ctx_.set_cursor(CursorIcon::Text);
    }

    // The pointer: a press places the caret (Shift extends), a drag extends, a double click takes a word.
    void take_pointer() {
        if (!ui_.enabled()) return;
        FrameInput& in = ui_.input();
        const auto& pointer = in.pointer();
        if (resp_.down_on && pointer.pos) {
            const std::size_t at = real_of(block_->hit(*pointer.pos - origin_for(extra_.scroll_x)));
            if (primary_pressed_in(in, area_)) {
                ed_.move_to(at, in.modifiers().shift);
            } else if (at != st_.caret) {
                ed_.move_to(at, true);
            }
        }
        if (!resp_.double_clicked) return;
        if (opt_.password) {
            st_.anchor = 0;
            st_.caret = text_.size();
            return;
        }
        auto [b, e] = word_at(text_, st_.caret);
        st_.anchor = b;
        st_.caret = e;
    }

    // The focused edit's events of this pass, in order. A press the edit acted on is taken out; its release
    // is left to others.
    void take_events() {
        if (!ui_.enabled() || !resp_.has_focus) return;
        auto& evs = ui_.input().events();
        for (auto it = evs.begin(); it != evs.end();) it = take(*it) ? evs.erase(it) : it + 1;
    }

    TextEditOutput finish() {
        if (ed_.changed) block_ = lay_out();
        fit_area();
        const Rect caret_in_block = block_->caret_rect(shown_of(st_.caret));
        if (!opt_.multiline) scroll_to(caret_in_block);
        const Vec2 origin = origin_for(extra_.scroll_x);
        const Rect caret = caret_in_block.translated(origin);
        paint(origin, caret);
        if (opt_.multiline) {
            scroll_content_reach(ui_, area_);
            if (resp_.has_focus && (ed_.moved || ed_.changed)) scroll_keep_in_view(ui_, caret);
        }
        describe();
        ctx_.memory().text_edit(id_) = st_;
        ctx_.memory().put(id_.with("text-edit-extra"), extra_);
        TextEditOutput out;
        out.response = resp_;
        out.response.changed = ed_.changed;
        out.changed = ed_.changed;
        out.caret = st_.caret;
        out.anchor = st_.anchor;
        out.caret_rect = caret;
        out.text_origin = origin;
        out.block = block_;
        return out;
    }

  private:
    std::shared_ptr<const TextBlock> lay_out() const {
        TextJob job;
        job.text = opt_.password ? masked_text(text_) : text_;
        job.runs.push_back(TextJob::Run{0, job.text.size(), opt_.font, opt_.text_colour});
        job.paragraph = opt_.direction;
        if (opt_.multiline) job.wrap_width = rect_.width();
        return ctx_.fonts().layout(job);
    }

    // The block as the text stands now: earlier events of this pass may have edited it.
    const TextBlock& current_block() {
        if (ed_.changed && block_->text != (opt_.password ? masked_text(text_) : text_)) block_ = lay_out();
        return *block_;
    }

    // The widget's area: a multi-line edit takes the height of its text as laid out.
    void fit_area() {
        area_ = rect_;
        if (opt_.multiline) area_.max.y = std::max(rect_.max.y, rect_.min.y + block_->rect.height());
    }

    std::size_t shown_of(std::size_t real) const { return opt_.password ? masked_offset(text_, real) : real; }
    std::size_t real_of(std::size_t shown) const { return opt_.password ? real_offset(text_, shown) : shown; }
    bool forward_is_right() const { return opt_.direction == Dir::Ltr; }

    // Where the block goes: single-line text is centred vertically and scrolled sideways.
    Vec2 origin_for(float scroll_x) const {
        const TextBlock& b = *block_;
        if (opt_.multiline) {
            return Vec2{opt_.align == Align::Right ? rect_.max.x - b.rect.width() : rect_.min.x, rect_.min.y};
        }
        const float y = rect_.min.y + std::floor((rect_.height() - b.rect.height()) / 2);
        if (opt_.align == Align::Right && b.rect.width() <= rect_.width())
            return Vec2{rect_.max.x - b.rect.width(), y};
        return Vec2{rect_.min.x - scroll_x, y};
    }

    // Whether the edit acted on the event.
    bool take(const Event& e) {
        if (const auto* t = std::get_if<Event::Text>(&e.what)) {
            const std::string s = insertable(t->utf8, opt_.multiline);
            if (!s.empty()) ed_.insert(s, true);
        } else if (const auto* p = std::get_if<Event::Paste>(&e.what)) {
            const std::string s = insertable(p->utf8, opt_.multiline);
            if (!s.empty()) ed_.insert(s, false);
        } else if (std::holds_alternative<Event::Copy>(e.what)) {
            if (!opt_.password && ed_.has_selection()) ctx_.copy_text(ed_.selected());
        } else if (std::holds_alternative<Event::Cut>(e.what)) {
            if (!opt_.password && ed_.has_selection()) {
                ctx_.copy_text(ed_.selected());
                ed_.erase(ed_.sel_min(), ed_.sel_max());
            }
        } else {
            const Event::KeyE* k = nullptr;
            return is_key(e, k) && take_key(*k);
        }
        return true;
    }

    // Ctrl makes the moves and deletions go by words.
    bool take_key(const Event::KeyE& k) {
        switch (k.key) {
            case Key::Left:
            case Key::Right:
                step_sideways(k.key == Key::Right, k.mods);
                return true;
            case Key::Home:
            case Key::End:
                go_to_end(k.key == Key::Home, k.mods);
                return true;
            case Key::Up:
            case Key::Down:
                if (!opt_.multiline) return false;
                step_row(k.key == Key::Up, k.mods.shift);
                return true;
            case Key::Backspace:
                erase_back(k.mods.ctrl);
                return true;
            case Key::Delete:
                erase_forward(k.mods.ctrl);
                return true;
            default:
                return take_shortcut(k);
        }
    }

    bool take_shortcut(const Event::KeyE& k) {
        const Modifiers m = k.mods;
        switch (k.key) {
            case Key::A:
                if (!m.ctrl || m.shift || m.alt) return false;
                st_.anchor = 0;
                ed_.move_to(text_.size(), true);
                return true;
            case Key::Z:
                if (!m.ctrl || m.alt) return false;
                m.shift ? ed_.redo() : ed_.undo();
                return true;
            case Key::Y:
                if (!m.ctrl || m.alt || m.shift) return false;
                ed_.redo();
                return true;
            case Key::Enter:
                if (!opt_.multiline || m.ctrl || m.alt) return false;
                ed_.insert("\n", false);
                return true;
            default:
                return false;
        }
    }

    void step_sideways(bool right, Modifiers m) {
        if (m.ctrl) {
            // Word steps follow the reading direction of the paragraph.
            const bool forward = right == forward_is_right();
            ed_.move_to(forward ? ed_.word_forward(st_.caret) : ed_.word_back(st_.caret), m.shift);
            return;
        }
        const TextBlock& b = current_block();
        if (!m.shift && ed_.has_selection()) {
            // Collapse to the end of the selection that is drawn further that way.
            const float x_min = b.caret_rect(shown_of(ed_.sel_min())).min.x;
            const float x_max = b.caret_rect(shown_of(ed_.sel_max())).min.x;
            const bool max_is_right = x_max >= x_min;
            ed_.move_to(right == max_is_right ? ed_.sel_max() : ed_.sel_min(), false);
            return;
        }
        const std::size_t at = shown_of(st_.caret);
        std::optional<std::size_t> to = b.visual_step(at, right);
        if (!to && opt_.multiline && !b.rows.empty()) to = into_next_row(b, at, right);
        if (to) ed_.move_to(real_of(*to), m.shift);
    }

    // Past the row's edge: into the row before or after in reading order, at the edge it enters from.
    std::optional<std::size_t> into_next_row(const TextBlock& b, std::size_t at, bool right) const {
        const std::size_t r = b.row_of(at);
        const bool next = right == forward_is_right();
        if (next && r + 1 < b.rows.size()) return b.visual_row_end(r + 1, !right, b.rows[r + 1].byte_begin);
        if (!next && r > 0) return b.visual_row_end(r - 1, !right, b.rows[r - 1].byte_end);
        return std::nullopt;
    }

    // Home and End: the line's ends on screen, Home the side reading starts from; with Ctrl the text's ends.
    void go_to_end(bool home, Modifiers m) {
        std::size_t to = home ? 0 : text_.size();
        if (!m.ctrl) {
            const TextBlock& b = current_block();
            if (!b.rows.empty()) {
                const std::size_t r = b.row_of(shown_of(st_.caret));
                const bool to_right = home != forward_is_right();
                to = real_of(b.visual_row_end(r, to_right, home ? b.rows[r].byte_begin : b.rows[r].byte_end));
            }
        }
        ed_.move_to(to, m.shift);
    }

    // Up and Down in a multi-line edit: the row above or below at the caret's x, past the first or last row
    // the text's ends.
    void step_row(bool up, bool extend) {
        const TextBlock& b = current_block();
        const Rect c = b.caret_rect(shown_of(st_.caret));
        const float y = up ? c.min.y - 1 : c.max.y + 1;
        if (y < 0) {
            ed_.move_to(0, extend);
        } else if (y >= b.rect.max.y) {
            ed_.move_to(text_.size(), extend);
        } else {
            ed_.move_to(real_of(b.hit({c.min.x, y})), extend);
        }
    }

    void erase_back(bool word) {
        if (word && opt_.password) {
            // As Shift+Home, then Backspace: the caret goes to the start keeping the anchor, and all before
            // the anchor is deleted.
            ed_.erase(0, st_.anchor);
        } else if (ed_.has_selection()) {
            ed_.erase(ed_.sel_min(), ed_.sel_max());
        } else {
            ed_.erase(word ? ed_.word_back(st_.caret) : prev_grapheme(text_, st_.caret), st_.caret);
        }
    }

    void erase_forward(bool word) {
        if (word && opt_.password) {
            // As Shift+End, then Delete.
            ed_.erase(st_.anchor, text_.size());
        } else if (ed_.has_selection()) {
            ed_.erase(ed_.sel_min(), ed_.sel_max());
        } else {
            ed_.erase(st_.caret, word ? ed_.word_forward(st_.caret) : next_grapheme(text_, st_.caret));
        }
    }

    // Single-line: scroll sideways so the caret stays inside the edit.
    void scroll_to(Rect caret_in_block) {
        const float text_w = block_->rect.width(), view_w = rect_.width();
        const float caret_w = 1 / std::max(ui_.painter().ppp(), 0.01f);
        float sx = extra_.scroll_x;
        if (caret_in_block.min.x - sx > view_w - caret_w) sx = caret_in_block.min.x - view_w + caret_w;
        if (caret_in_block.min.x - sx < 0) sx = caret_in_block.min.x;
        extra_.scroll_x = std::clamp(sx, 0.0f, std::max(0.0f, text_w + caret_w - view_w));
        if (opt_.align == Align::Right && text_w <= view_w) extra_.scroll_x = 0;
    }

    // Selection, text, caret.
    void paint(Vec2 origin, Rect caret) const {
        Painter painter = ui_.painter().clipped(opt_.multiline ? area_ : rect_);
        if (resp_.has_focus && st_.caret != st_.anchor) {
            for (const Rect& r : block_->range_rects(shown_of(std::min(st_.caret, st_.anchor)),
                                                     shown_of(std::max(st_.caret, st_.anchor)))) {
                painter.rect_crisp(r.translated(origin), opt_.selection_colour);
            }
        }
        painter.text(origin, block_, opt_.text_colour);
        if (resp_.has_focus && ui_.enabled()) {
            const float ppp = painter.ppp();
            const float x = std::round(caret.min.x * ppp) / ppp;
            painter.rect_crisp(Rect{{x, caret.min.y}, {x + 1 / ppp, caret.max.y}}, opt_.caret_colour);
        }
    }

    void describe() const {
        AccessNode& node = ctx_.access().node(id_);
        node.role = opt_.multiline ? Role::MultilineTextInput : Role::TextInput;
        node.value = opt_.password ? block_->text : text_;
        node.bounds = area_;
        node.enabled = ui_.enabled();
    }

    Ui& ui_;
    Context& ctx_;
    Rect rect_;
    Id id_;
    std::string& text_;
    const TextEditOptions& opt_;
    EditExtra extra_;
    TextEditState st_;
    Editor ed_;
    std::shared_ptr<const TextBlock> block_;
    Rect area_;
    Response resp_;
};

}  // namespace

std::size_t masked_offset(std::string_view text, std::size_t real) {
    const auto g = grapheme_boundaries(text);
    const auto k = static_cast<std::size_t>(std::upper_bound(g.begin(), g.end(), real) - g.begin()) - 1;
    return k * kBullet.size();
}

std::size_t real_offset(std::string_view text, std::size_t masked) {
    const auto g = grapheme_boundaries(text);
    return g[std::min(masked / kBullet.size(), g.size() - 1)];
}

TextEditOutput text_edit(Ui& ui, Rect rect, Id id, std::string& text, const TextEditOptions& opt) {
    EditPass pass(ui, rect, id, text, opt);
    pass.take_pointer();
    pass.take_events();
    return pass.finish();
}

}  // namespace kzo::ui
