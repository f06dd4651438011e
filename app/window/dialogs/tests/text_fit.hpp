#pragma once
// Texts a window painted that do not fit where they are painted: a label or caption cut by its box (the
// clip it was painted under) or running past the window's edge. A line per text, empty when all fit:
//
//   EXPECT_EQ(testing::cut_texts(h, vp), "");
//
// And the lists a window's "nothing cut off" tests read: texts shortened with "...", texts running past a
// panel's edge, texts painted over one another.

#include <algorithm>
#include <cmath>
#include <regex>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/core/access.hpp"
#include "ui/core/context.hpp"
#include "ui/core/shapes.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window::testing {

inline std::string cut_texts(Harness& h, ViewportId vp) {
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return "no such window\n";
    // Glyph edges and rounding may reach a point past the box.
    constexpr float kAllowance = 1.0f;
    const Rect window{{0, 0}, shapes->size};
    std::string out;
    for (const Shape& s : shapes->shapes) {
        const auto* t = std::get_if<Shape::Text>(&s.what);
        if (t == nullptr || !t->block || t->block->text.empty()) continue;
        const Rect painted = t->block->rect.translated(t->pos);
        const Rect box = s.clip.intersect(window);
        const bool cut = painted.min.x < box.min.x - kAllowance || painted.max.x > box.max.x + kAllowance ||
                         painted.max.y > window.max.y + kAllowance;
        if (!cut) continue;
        out += t->block->text + ": " + std::to_string(std::lround(painted.min.x)) + ".." +
               std::to_string(std::lround(painted.max.x)) + " in " + std::to_string(std::lround(box.min.x)) +
               ".." + std::to_string(std::lround(box.max.x)) + "\n";
    }
    return out;
}

// The controls' whole names, from the window's access tree.
inline std::vector<std::string> access_names(const Harness& h, ViewportId vp) {
    std::vector<std::string> names;
    const std::string access = h.access_dump(vp);
    const std::regex name_re(R"re(^\s*[a-z-]+ "((?:[^"\\]|\\.)*)")re", std::regex::multiline);
    for (auto it = std::sregex_iterator(access.begin(), access.end(), name_re); it != std::sregex_iterator();
         ++it)
        names.push_back(std::regex_replace((*it)[1].str(), std::regex(R"(\\(.))"), "$1"));
    return names;
}

// Each painted text with its origin and place in points, and the part its clip and the window let be seen.
struct PaintedText {
    std::string text;
    Vec2 pos;
    Rect painted, seen;
};

inline std::vector<PaintedText> painted_texts(Harness& h, ViewportId vp) {
    std::vector<PaintedText> out;
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return out;
    const Rect window{{0, 0}, shapes->size};
    for (const Shape& s : shapes->shapes) {
        const auto* t = std::get_if<Shape::Text>(&s.what);
        if (t == nullptr || !t->block || t->block->text.empty()) continue;
        const Rect painted = t->block->rect.translated(t->pos);
        out.push_back({t->block->text, t->pos, painted, painted.intersect(s.clip).intersect(window)});
    }
    return out;
}

// The texts painted from `top` (points, the texts' origins) down that end in "...".
inline std::vector<std::string> painted_with_dots(Harness& h, ViewportId vp, float top = 0) {
    std::vector<std::string> texts;
    for (const PaintedText& t : painted_texts(h, vp))
        if (t.pos.y >= top && t.text.ends_with("...")) texts.push_back(t.text);
    return texts;
}

// The painted texts from `top` down ending in "..." that are no control's whole name (a button named
// "Edit..." is whole; a shortened caption, label or cell is not).
inline std::vector<std::string> shortened_texts(Harness& h, ViewportId vp, float top = 0) {
    const std::vector<std::string> names = access_names(h, vp);
    std::vector<std::string> cut;
    for (const std::string& text : painted_with_dots(h, vp, top))
        if (std::ranges::find(names, text) == names.end()) cut.push_back(text);
    return cut;
}

// The same, a line each, empty when none is: `EXPECT_EQ(testing::shortened_lines(h, vp), "")`.
inline std::string shortened_lines(Harness& h, ViewportId vp) {
    std::string out;
    for (const std::string& text : shortened_texts(h, vp)) out += text + "\n";
    return out;
}

// The texts beginning between `area`'s top and bottom that run past its right edge (points).
inline std::vector<std::string> past_the_edge(Harness& h, ViewportId vp, Rect area) {
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return {"no window"};
    std::vector<std::string> out;
    for (const PaintedText& t : painted_texts(h, vp)) {
        if (t.painted.min.y < area.min.y || t.painted.min.y > area.max.y) continue;
        if (t.painted.max.x > area.max.x) out.push_back(t.text);
    }
    return out;
}

// Two different texts whose seen parts cover one another on a shared line, as "one / other".
inline std::vector<std::string> overlapping_texts(Harness& h, ViewportId vp) {
    const std::vector<PaintedText> texts = painted_texts(h, vp);
    // Glyph edges and rounding may meet over a point; neighbouring lines share less than half a line.
    constexpr float kAllowance = 1.0f;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Rect both = texts[i].seen.intersect(texts[j].seen);
            if (texts[i].text == texts[j].text || both.empty()) continue;
            const float line = std::min(texts[i].seen.height(), texts[j].seen.height());
            if (both.width() > kAllowance && both.height() > line / 2)
                out.push_back(texts[i].text + " / " + texts[j].text);
        }
    }
    return out;
}

// The controls `queries` names ("tab:Schedule") whose caption is not painted inside the control's box with
// `padding` points to spare each side (or is not painted at all), as "label: painted in box".
inline std::vector<std::string> captions_outside_their_box(Harness& h, ViewportId vp,
                                                           std::span<const std::string> queries,
                                                           float padding) {
    const std::vector<PaintedText> texts = painted_texts(h, vp);
    std::vector<std::string> out;
    for (const std::string& query : queries) {
        const AccessNode* node = h.ctx().access().query(vp, query);
        if (node == nullptr) {
            out.push_back(query + ": no such control");
            continue;
        }
        const Rect box = node->bounds;
        const auto caption = std::ranges::find_if(texts, [&](const PaintedText& t) {
            const float middle = (t.painted.min.y + t.painted.max.y) / 2;
            const bool named =
                t.text == node->label ||
                (t.text.ends_with("...") && node->label.starts_with(t.text.substr(0, t.text.size() - 3)));
            return named && middle > box.min.y && middle < box.max.y && t.painted.max.x > box.min.x &&
                   t.painted.min.x < box.max.x;
        });
        if (caption == texts.end()) {
            out.push_back(node->label + ": not painted in its box");
        } else if (caption->painted.min.x < box.min.x + padding ||
                   caption->painted.max.x > box.max.x - padding) {
            out.push_back(node->label + ": " + std::to_string(std::lround(caption->painted.min.x)) + ".." +
                          std::to_string(std::lround(caption->painted.max.x)) + " in " +
                          std::to_string(std::lround(box.min.x)) + ".." +
                          std::to_string(std::lround(box.max.x)));
        }
    }
    return out;
}

// The texts that run into a field's box (a text box, a number box, a combo box) without lying inside it: a
// label the box covers in part. As "text: painted into box".
inline std::vector<std::string> texts_into_fields(Harness& h, ViewportId vp) {
    std::vector<Rect> fields;
    const std::string places = h.ctx().access().dump_places(vp, 1);
    const std::regex field_re(
        R"re(^(text-input|combo-box|multiline-text-input) "(?:[^"\\]|\\.)*" (-?\d+) (-?\d+) (-?\d+) (-?\d+)$)re",
        std::regex::multiline);
    for (auto it = std::sregex_iterator(places.begin(), places.end(), field_re); it != std::sregex_iterator();
         ++it)
        fields.push_back({{std::stof((*it)[2].str()), std::stof((*it)[3].str())},
                          {std::stof((*it)[4].str()), std::stof((*it)[5].str())}});
    constexpr float kAllowance = 1.0f;
    std::vector<std::string> out;
    for (const PaintedText& t : painted_texts(h, vp)) {
        for (const Rect& box : fields) {
            const Rect both = t.seen.intersect(box);
            const bool inside =
                t.seen.min.x >= box.min.x - kAllowance && t.seen.max.x <= box.max.x + kAllowance;
            if (both.empty() || inside || both.width() <= kAllowance || both.height() < t.seen.height() / 2)
                continue;
            out.push_back(t.text + ": " + std::to_string(std::lround(t.seen.min.x)) + ".." +
                          std::to_string(std::lround(t.seen.max.x)) + " into " +
                          std::to_string(std::lround(box.min.x)) + ".." +
                          std::to_string(std::lround(box.max.x)));
        }
    }
    return out;
}

// Every fault above at once, a line each: shortened texts (from `top` down), texts cut by their box or the
// window, texts over one another, texts running into a field.
inline std::vector<std::string> every_cut(Harness& h, ViewportId vp, float top = 0) {
    std::vector<std::string> out;
    for (const std::string& t : shortened_texts(h, vp, top)) out.push_back("shortened: " + t);
    const std::string cut = cut_texts(h, vp);
    for (std::size_t at = 0, end; at < cut.size(); at = end + 1) {
        end = cut.find('\n', at);
        if (end == std::string::npos) end = cut.size();
        out.push_back("cut: " + cut.substr(at, end - at));
    }
    for (const std::string& t : overlapping_texts(h, vp)) out.push_back("over one another: " + t);
    for (const std::string& t : texts_into_fields(h, vp)) out.push_back("into a field: " + t);
    return out;
}

// With `system_faces`, the harness draws with the system's faces from here on (their first frame run), else
// with the stand-in face; the font cache is reset before the harness is made
// (`fonts::reset_fonts_for_tests`).
inline void use_faces(Harness& h, bool system_faces) {
    if (!system_faces) return;
    fonts::start_interface_fonts(h.ctx());
    h.run([](Ui&) {});
}

// The languages, sizes and faces a window's "nothing cut off" test walks: the stand-in face the goldens use
// and the system's faces the program draws with.
struct FitCase {
    const char* language;
    float ppp;
    bool system_faces;
};
inline constexpr FitCase kFitCases[] = {{"en", 1, false},     {"en", 1.25f, false}, {"de", 1, false},
                                        {"de", 1.25f, false}, {"en", 1, true},      {"en", 1.25f, true},
                                        {"de", 1, true},      {"de", 1.25f, true}};

}  // namespace kzo::window::testing
