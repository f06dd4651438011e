/*
 * Draws a small dialog at fixed positions in its own viewport and reports which button was
 * activated. On each pass sample_dialog shows the window, and its closure paints the panel, label
 * and field frame, then calls test_button for OK and Cancel. One such call handles input, the
 * accessibility node and the painting together. Nothing is remembered here between passes, so the
 * answer comes from the current pass alone.
 */
#include "ui/core/tests/sample_dialog.hpp"

namespace kzo::ui::sample {

namespace {
constexpr Rgba8 kPanel = Rgba8::opaque(0xf0, 0xf0, 0xf0);
constexpr Rgba8 kText = Rgba8::opaque(0, 0, 0);
constexpr Rgba8 kFrame = Rgba8::opaque(0x7a, 0x7a, 0x7a);
constexpr Rgba8 kButton = Rgba8::opaque(0xe1, 0xe1, 0xe1);
constexpr Rgba8 kButtonHover = Rgba8::opaque(0xe5, 0xf1, 0xfb);
constexpr Rgba8 kButtonDown = Rgba8::opaque(0xcc, 0xe4, 0xf7);
constexpr Rgba8 kButtonBorder = Rgba8::opaque(0xad, 0xad, 0xad);
constexpr Rgba8 kFocusBorder = Rgba8::opaque(0x00, 0x78, 0xd7);
const FontId kFont{11, {}};
}  // namespace

ViewportId sample_key() {
    return Id::from("sample").non_zero();
}

bool test_button(Ui& ui, Rect r, std::string_view caption) {
    // The id comes from the viewport and the integer corner, not the caption: a button that moves
    // gets another id, and two with the same integer corner would share one.
    const Id id = Id::of(ui.viewport(), "button", sat_i32(r.min.x), sat_i32(r.min.y));
    const Response resp = ui.interact(r, id, Sense::button());
    AccessNode& node = ui.ctx().access().node(id);
    node.role = Role::Button;
    node.label = std::string(caption);
    node.bounds = r;
    Painter p = ui.painter();
    p.rect_crisp(r, resp.down_on ? kButtonDown : resp.hovered ? kButtonHover : kButton);
    p.rect_stroke(snap_in_points(r, p.ppp()), {}, Stroke{1, resp.has_focus ? kFocusBorder : kButtonBorder},
                  StrokeKind::Inside);
    auto block = ui.ctx().fonts().line(caption, kFont);
    const Vec2 size = block->rect.size();
    p.text({r.centre().x - size.x / 2, r.centre().y - size.y / 2}, block, kText);
    return resp.clicked();
}

Answer sample_dialog(Ui& root) {
    WindowBuilder b;
    b.title = "Sample";
    b.inner_size = Vec2{300, 120};
    b.kind = WindowKind::Dialog;
    b.resizable = false;
    return root.ctx().show_window(sample_key(), b, [](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp(ui.max_rect(), kPanel);
        p.text({10, 17}, ui.ctx().fonts().line("Name:", kFont), kText);
        const Rect field{{60, 12}, {290, 34}};
        p.rect_crisp(field, kWhite);
        p.rect_stroke(snap_in_points(field, p.ppp()), {}, Stroke{1, kFrame}, StrokeKind::Inside);
        // Starts at None on every run of the closure; were both buttons activated in one pass,
        // Cancel would win, being tested last.
        Answer answer = Answer::None;
        if (test_button(ui, kOkRect, "OK")) answer = Answer::Ok;
        if (test_button(ui, kCancelRect, "Cancel")) answer = Answer::Cancel;
        return answer;
    });
}

}  // namespace kzo::ui::sample
