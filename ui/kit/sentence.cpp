/*
 * Cuts translated sentences into text and field pieces and derives from them the layout texts and
 * accessible names of the fields. split_words is the base: sentence_around takes its first line
 * for a field and the texts beside it, while wrap_words goes through its lines to name each field.
 * Names pass through cleaned(), but the pieces themselves keep their access marks and unlisted
 * brace groups. The helpers at the end are independent of this and work on the context, the mirror
 * axis, the theme and the environment.
 */
#include "ui/kit/sentence.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "platform/text/text.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

bool listed(std::string_view name, std::span<const std::string_view> fields) {
    return std::ranges::find(fields, name) != fields.end();
}

SentenceLine split_line(std::string_view line, std::span<const std::string_view> fields) {
    SentenceLine out;
    auto text = [&](std::string_view s) {
        const std::string_view t = platform::trim_ascii_whitespace(s);
        if (!t.empty()) out.push_back({SentencePiece::Text, std::string(t)});
    };
    // `from` is where the pending text begins and `scan` where the next brace is sought. An
    // unlisted group moves only `scan`, so it stays in the text: with n listed, "Use {n} of {x}
    // KB" gives "Use", the field n and "of {x} KB". A brace that is never closed ends the search,
    // and the rest is text.
    std::size_t from = 0, scan = 0;
    while (true) {
        const std::size_t open = line.find('{', scan);
        if (open == std::string_view::npos) break;
        const std::size_t close = line.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = line.substr(open + 1, close - open - 1);
        if (listed(name, fields)) {
            text(line.substr(from, open - from));
            out.push_back({SentencePiece::Field, std::string(name)});
            from = close + 1;
        }
        scan = close + 1;
    }
    text(line.substr(from));
    return out;
}

// Without access marks and brace groups, words joined by single spaces.
std::string cleaned(std::string_view s) {
    std::string plain;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') continue;
        if (s[i] == '{') {
            const std::size_t close = s.find('}', i + 1);
            // Only a closed group is dropped; a lone brace is kept as a character.
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        plain += s[i];
    }
    std::istringstream words(plain);
    std::string out;
    for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Cleaned before the join, so a piece made only of marks or placeholders adds no stray space.
void add_words(std::string& to, std::string_view piece) {
    const std::string c = cleaned(piece);
    if (c.empty()) return;
    if (!to.empty()) to += ' ';
    to += c;
}

// The name from one line holding the field; none when the field is not on it.
std::optional<std::string> name_on_line(const SentenceLine& line, std::string_view field) {
    std::string before, after;
    bool found = false;
    for (const auto& p : line) {
        if (!found) {
            if (p.kind == SentencePiece::Field && p.text == field) {
                found = true;
            } else if (p.kind == SentencePiece::Field) {
                // What came before belongs to this other field, so collecting starts afresh.
                before.clear();
            } else {
                add_words(before, p.text);
            }
        } else if (p.kind == SentencePiece::Field) {
            if (!before.empty()) after.clear();
            break;
        } else {
            add_words(after, p.text);
        }
    }
    if (!found) return std::nullopt;
    if (!after.empty()) add_words(before, after);
    return before;
}

}  // namespace

// Gives at least one line, even for an empty template, which lets sentence_around take the first
// without a check; a final line feed adds an empty line.
std::vector<SentenceLine> split_words(std::string_view tmpl, std::span<const std::string_view> fields) {
    std::vector<SentenceLine> lines;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = tmpl.find('\n', pos);
        lines.push_back(
            split_line(tmpl.substr(pos, nl == std::string_view::npos ? tmpl.npos : nl - pos), fields));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

std::vector<std::string> literal_pieces(SentenceLine::const_iterator first,
                                        SentenceLine::const_iterator last) {
    std::vector<std::string> out;
    for (auto it = first; it != last; ++it)
        if (it->kind == SentencePiece::Text) out.push_back(it->text);
    return out;
}

SentenceAround sentence_around(std::string_view tmpl, std::string_view field) {
    const std::array<std::string_view, 1> fields{field};
    const SentenceLine line = split_words(tmpl, fields).front();
    const auto at = std::ranges::find_if(
        line, [&](const SentencePiece& p) { return p.kind == SentencePiece::Field && p.text == field; });
    const auto joined = [](const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& t : texts) out += (out.empty() ? "" : " ") + t;
        return out;
    };
    SentenceAround around{joined(literal_pieces(line.begin(), at)), {}};
    // Without the field, `at` is the end and must not be advanced, so `after` stays empty.
    if (at != line.end()) around.after = joined(literal_pieces(std::next(at), line.end()));
    return around;
}

std::vector<std::string> wrap_words(std::string_view tmpl, std::span<const std::string_view> fields) {
    const auto lines = split_words(tmpl, fields);
    std::string fallback;
    for (const auto& line : lines) {
        for (const auto& p : line) {
            if (p.kind == SentencePiece::Text) add_words(fallback, p.text);
        }
    }
    std::vector<std::string> names;
    for (const std::string_view field : fields) {
        std::optional<std::string> name;
        for (const auto& line : lines) {
            // The first line that holds the field decides, even with an empty name; later lines
            // are not tried, and the fallback below steps in: for "{a}\nSeconds" the name of a is
            // "Seconds".
            if ((name = name_on_line(line, field))) break;
        }
        names.push_back(name && !name->empty() ? *name : fallback);
    }
    return names;
}

void a11y_text(Context& ctx, Id widget, std::string_view text) {
    // Only a node some widget made this pass: naming must not conjure one.
    if (ctx.access().find(ctx.current_viewport(), widget) == nullptr) return;
    ctx.access().node(widget).label = std::string(text);
}

// Changes the caller's vector in place and returns that same one; a second call under the same
// axis would turn the rectangles back.
std::vector<Rect>& mirror_rects(std::vector<Rect>& rects) {
    if (const auto axis = mirror_axis()) {
        for (Rect& r : rects) r = Rect{{*axis - r.max.x, r.min.y}, {*axis - r.min.x, r.max.y}};
    }
    return rects;
}

StatusMark mark_for_colour(Rgba8 colour) {
    using TR = theme::Role;
    // An exact match with the theme in use at the time of the call. Where a theme gives two of
    // these roles one colour, the earlier test wins, so an error is not shown as a warning.
    if (colour == theme::theme_colour(TR::Error)) return StatusMark::Fail;
    if (colour == theme::theme_colour(TR::Warning)) return StatusMark::Warn;
    if (colour == theme::theme_colour(TR::Success)) return StatusMark::Ok;
    return StatusMark::None;
}

bool test_mode_active() {
    static const bool active = std::getenv("KZO_TEST_ACTIVE") != nullptr;
    return active;
}

}  // namespace kzo::ui
