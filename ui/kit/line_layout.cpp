#include "ui/kit/line_layout.hpp"

#include <algorithm>

#include "platform/text/text.hpp"
#include "ui/core/text/text_breaks.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::ui {

namespace {

constexpr std::string_view kNoLineStart =
    "、。，．・：；？！ー）」』】〕｝〉》々ゝゞぁぃぅぇぉっゃゅょァィゥェォッャュョ,.:;?!)]}%";

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool ascii_alnum(std::string_view g) {
    return !g.empty() && std::ranges::all_of(g, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

char32_t first_char(std::string_view s) {
    return s.empty() ? 0 : platform::next_code_point(s, 0).value;
}

char32_t last_char(std::string_view s) {
    std::size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    return i == 0 ? 0 : platform::next_code_point(s, i - 1).value;
}

struct RowBreaker {
    Context& ctx;
    const FontId& font;
    float max_width;
    std::vector<std::string>& rows;

    bool fits(std::string_view s) const { return text_width(ctx, font, trim_end(s)) <= max_width; }

    // The shortest head of `s`, cut between code points, that is already too wide: the whole of `s` when
    // it fits. A row is measured by its head only, so a line of megabytes costs what its rows cost.
    std::string_view overflowing_head(std::string_view s) const {
        for (std::size_t size = 256;; size *= 2) {
            if (size >= s.size()) return s;
            std::size_t cut = size;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
            const std::string_view head = s.substr(0, cut);
            if (!fits(head)) return head;
        }
    }

    bool fits_whole(std::string_view s) const { return overflowing_head(s).size() == s.size() && fits(s); }

    // The first cluster that does not fit after those before it; widths only grow with clusters.
    std::size_t first_overflow(std::string_view head, const std::vector<std::size_t>& bounds) const {
        std::size_t lo = 0, hi = bounds.size() - 1;  // clusters [0, lo] ... fit; the answer is in [lo, hi]
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (text_width(ctx, font, head.substr(0, bounds[mid + 1])) > max_width)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    std::size_t break_index(const std::vector<std::string_view>& g, std::size_t k) const {
        std::size_t b = k;
        if (k < g.size() && k > 0 && ascii_alnum(g[k - 1]) && ascii_alnum(g[k])) {
            for (std::size_t i = k; i > 0; --i) {
                if (g[i - 1] == " ") {
                    b = i;
                    break;
                }
            }
        }
        if (b >= 2 && b < g.size() && cannot_start_line(g[b])) --b;
        return b;
    }

    // Cuts the over-wide row into rows that fit, between clusters; the rest stays in `row`.
    void break_row(std::string& row) {
        std::string_view rest(row);
        while (true) {
            const std::string_view head = overflowing_head(rest);
            if (head.size() == rest.size() && fits(rest)) break;
            const auto bounds = grapheme_boundaries(head);
            if (bounds.size() < 2) break;
            std::vector<std::string_view> g;
            for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
                g.push_back(head.substr(bounds[i], bounds[i + 1] - bounds[i]));
            const std::size_t k = first_overflow(head, bounds);
            if (k == 0) break;
            const std::size_t b = break_index(g, k);
            if (b == 0) break;
            rows.emplace_back(trim_end(rest.substr(0, bounds[b])));
            rest = trim_start(rest.substr(bounds[b]));
        }
        if (rest.size() != row.size()) row = std::string(rest);
    }

    void line(std::string_view src) {
        std::string row;
        std::size_t pos = 0;
        while (pos < src.size()) {
            const std::size_t sp = src.find(' ', pos);
            const std::size_t end = sp == std::string_view::npos ? src.size() : sp + 1;
            const std::string_view word = src.substr(pos, end - pos);
            pos = end;
            std::string candidate = row + std::string(word);
            if (row.empty() || fits_whole(candidate) || is_cjk(first_char(word))) {
                row = std::move(candidate);
            } else {
                rows.emplace_back(trim_end(row));
                row = std::string(word);
            }
            break_row(row);
        }
        rows.emplace_back(trim_end(row));
    }
};

bool unicode_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
    while (!s.empty() && unicode_space(first_char(s)))
        s.remove_prefix(platform::next_code_point(s, 0).length);
    while (!s.empty() && unicode_space(last_char(s))) {
        std::size_t i = s.size();
        while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
        s = s.substr(0, i - 1);
    }
    return s;
}

bool in(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

bool no_space_char(char32_t c) {
    return in(c, 0x0E00, 0x0EFF) || in(c, 0x1780, 0x17FF) || in(c, 0x3000, 0x30FF) || in(c, 0x3400, 0x4DBF) ||
           in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFFEF);
}

bool joins_without_space(char32_t last, char32_t next) {
    return no_space_char(last) && no_space_char(next);
}

std::string reflow_one(std::string_view para) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= para.size()) {
        const std::size_t nl = para.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? para.size() : nl;
        const std::string_view line = trim_unicode(para.substr(pos, end - pos));
        if (!line.empty()) {
            if (!out.empty() && !joins_without_space(last_char(out), first_char(line))) out += ' ';
            out += line;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

}  // namespace

bool is_cjk(char32_t c) {
    return in(c, 0x3000, 0x303F) || in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
           in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFFEF);
}

bool cannot_start_line(std::string_view piece) {
    if (piece.empty()) return false;
    for (std::size_t i = 0; i < piece.size();) {
        const auto cp = platform::next_code_point(piece, i);
        const std::string_view ch = piece.substr(i, cp.length);
        bool listed = false;
        for (std::size_t j = 0; j < kNoLineStart.size();) {
            const auto lc = platform::next_code_point(kNoLineStart, j);
            if (kNoLineStart.substr(j, lc.length) == ch) listed = true;
            j += lc.length;
        }
        if (!listed) return false;
        i += cp.length;
    }
    return true;
}

std::vector<std::string> layout_lines(Context& ctx, std::string_view text, const FontId& font,
                                      float max_width) {
    std::vector<std::string> rows;
    RowBreaker breaker{ctx, font, max_width, rows};
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        breaker.line(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return rows;
}

std::string reflow_paragraphs(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t sep = text.find("\n\n", pos);
        const std::size_t end = sep == std::string_view::npos ? text.size() : sep;
        if (pos > 0) out += "\n\n";
        out += reflow_one(text.substr(pos, end - pos));
        if (sep == std::string_view::npos) break;
        pos = sep + 2;
    }
    return out;
}

}  // namespace kzo::ui
