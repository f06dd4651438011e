#include "ui/core/mesh_change.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kzo::ui {

namespace {

// More rectangles than this are drawn as the one that bounds them: each costs a pass over the mesh.
constexpr std::size_t kMostAreas = 8;

// One mesh's triangles in drawing order: the command that draws each and where its indices start.
struct Triangle {
    std::uint32_t command = 0;
    std::uint32_t first = 0;
};

struct Triangles {
    std::vector<Triangle> all;
    std::vector<std::size_t> command_start;  // per command, its first triangle; then the end
};

Triangles triangles_of(const Mesh& m) {
    Triangles out;
    out.all.reserve(m.indices.size() / 3);
    for (std::uint32_t c = 0; c < m.commands.size(); ++c) {
        out.command_start.push_back(out.all.size());
        const DrawCommand& cmd = m.commands[c];
        const std::size_t end =
            std::min<std::size_t>(std::size_t{cmd.index_offset} + cmd.index_count, m.indices.size());
        for (std::size_t i = cmd.index_offset; i + 3 <= end; i += 3)
            out.all.push_back(Triangle{c, static_cast<std::uint32_t>(i)});
    }
    out.command_start.push_back(out.all.size());
    return out;
}

const Vertex* vertex(const Mesh& m, const Triangle& t, int k) {
    const std::uint32_t v = m.indices[t.first + static_cast<std::uint32_t>(k)];
    return v < m.vertices.size() ? &m.vertices[v] : nullptr;
}

// The same pixels: the same three vertices under the same clip and texture.
bool same_triangle(const Mesh& a, const Triangle& ta, const Mesh& b, const Triangle& tb) {
    const DrawCommand &ca = a.commands[ta.command], &cb = b.commands[tb.command];
    if (ca.clip != cb.clip || ca.texture.v != cb.texture.v) return false;
    for (int k = 0; k < 3; ++k) {
        const Vertex *va = vertex(a, ta, k), *vb = vertex(b, tb, k);
        if (va == nullptr || vb == nullptr || std::memcmp(va, vb, sizeof(Vertex)) != 0) return false;
    }
    return true;
}

Rect joined(Rect a, Rect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

// The pixels a triangle can cover, cut by its clip.
Rect bounds(const Mesh& m, const Triangle& t) {
    Rect r{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    for (int k = 0; k < 3; ++k) {
        const Vertex* v = vertex(m, t, k);
        if (v == nullptr) continue;
        r.min = {std::min(r.min.x, v->pos.x), std::min(r.min.y, v->pos.y)};
        r.max = {std::max(r.max.x, v->pos.x), std::max(r.max.y, v->pos.y)};
    }
    r = r.intersect(m.commands[t.command].clip);
    return r.empty() ? Rect{} : r;
}

bool touch(Rect a, Rect b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

float area_of(Rect r) {
    return r.empty() ? 0 : r.width() * r.height();
}

// Two rectangles that touch are one; so are two whose bounds are at most twice their pixels, since every
// rectangle costs a pass over the mesh.
bool join_them(Rect a, Rect b) {
    return touch(a, b) || area_of(joined(a, b)) <= 2 * (area_of(a) + area_of(b));
}

// Whole pixels around an area, one to spare; empty stays empty.
Rect padded(Rect area) {
    if (area.empty()) return Rect{};
    return Rect{{std::floor(area.min.x) - 1, std::floor(area.min.y) - 1},
                {std::ceil(area.max.x) + 1, std::ceil(area.max.y) + 1}};
}

// The bounds of the triangles of a[a0, a1) and b[b0, b1) left once their common head and tail are taken off,
// added to `areas`. When as many are left on both sides, the k-th of each is drawn at the same place in
// the order, so only the pairs that differ need their pixels again: a bar that grows and a figure far below
// it change two small areas, not the rows between them.
void middle(const Mesh& before, const std::vector<Triangle>& a, std::size_t a0, std::size_t a1,
            const Mesh& now, const std::vector<Triangle>& b, std::size_t b0, std::size_t b1,
            std::vector<Rect>& areas) {
    while (a0 < a1 && b0 < b1 && same_triangle(before, a[a0], now, b[b0])) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && same_triangle(before, a[a1 - 1], now, b[b1 - 1])) --a1, --b1;
    if (a1 - a0 == b1 - b0) {
        Rect run;  // the pairs that differ one after another, as one area
        for (std::size_t i = 0; i < a1 - a0; ++i) {
            if (same_triangle(before, a[a0 + i], now, b[b0 + i])) {
                if (!run.empty()) areas.push_back(padded(run));
                run = Rect{};
                continue;
            }
            const Rect pair = joined(bounds(before, a[a0 + i]), bounds(now, b[b0 + i]));
            if (!run.empty() && !pair.empty() && !join_them(run, pair)) {
                areas.push_back(padded(run));
                run = Rect{};
            }
            run = joined(run, pair);
        }
        if (!run.empty()) areas.push_back(padded(run));
        return;
    }
    Rect area;
    for (std::size_t i = a0; i < a1; ++i) area = joined(area, bounds(before, a[i]));
    for (std::size_t i = b0; i < b1; ++i) area = joined(area, bounds(now, b[i]));
    if (!area.empty()) areas.push_back(padded(area));
}

bool commands_line_up(const Mesh& a, const Mesh& b) {
    if (a.commands.size() != b.commands.size()) return false;
    for (std::size_t i = 0; i < a.commands.size(); ++i) {
        if (a.commands[i].clip != b.commands[i].clip || a.commands[i].texture.v != b.commands[i].texture.v)
            return false;
    }
    return true;
}

// Rectangles that touch, or are cheaper drawn as one, become one, until none are.
std::vector<Rect> merged(std::vector<Rect> areas) {
    for (bool again = areas.size() <= 8 * kMostAreas; again;) {
        again = false;
        for (std::size_t i = 0; i < areas.size() && !again; ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                if (!join_them(areas[i], areas[j])) continue;
                areas[i] = joined(areas[i], areas[j]);
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                again = true;
                break;
            }
        }
    }
    if (areas.size() <= kMostAreas) return areas;
    Rect all;
    for (const Rect& r : areas) all = joined(all, r);
    return {all};
}

}  // namespace

std::vector<Rect> changed_areas(const Mesh& before, const Mesh& now) {
    const Triangles a = triangles_of(before), b = triangles_of(now);
    std::vector<Rect> areas;
    if (commands_line_up(before, now)) {
        for (std::size_t c = 0; c + 1 < a.command_start.size(); ++c)
            middle(before, a.all, a.command_start[c], a.command_start[c + 1], now, b.all, b.command_start[c],
                   b.command_start[c + 1], areas);
    } else {
        middle(before, a.all, 0, a.all.size(), now, b.all, 0, b.all.size(), areas);
    }
    return merged(std::move(areas));
}

}  // namespace kzo::ui
