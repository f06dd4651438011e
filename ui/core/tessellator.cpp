/*
 * Turns a pass's shape list into vertices, indices and draw commands in device pixels.
 * `tessellate` goes through the shapes in paint order and visits those with a visible clip through
 * an `Emit`, which scales them, builds an outline where one is needed and hands it to the one
 * `Builder`. The builder appends to the mesh, and the mesh's last command collects the triangles,
 * so `use` has to run before any geometry is added. Soft edges come from colours interpolated
 * between paired vertices, not from a texture. Plain shapes sample a white atlas texel, which lets
 * them share a command with text under the same clip.
 */
#include "ui/core/tessellator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace kzo::ui {

namespace {

// In device pixels. Paths are moved by half of this to either side, so coverage passes one half on
// the exact edge.
constexpr float kFeather = 1.0f;

// A zero vector stays zero instead of dividing by zero, so a missing direction gives no offset
// rather than NaN coordinates.
Vec2 normalised(Vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0 ? Vec2{v.x / len, v.y / len} : Vec2{};
}

// Averaged normal of two unit normals, lengthened so the offset edges stay parallel (a miter), with a limit
// so acute corners do not spike.
Vec2 miter(Vec2 a, Vec2 b) {
    // For unit normals the average has the length cos(t/2), where t is the turn between them, and
    // dividing by its squared length gives 1/cos(t/2). At a right angle (0,-1) and (1,0) average
    // to (0.5,-0.5), d2 is 0.5, the scale 2 and the result (1,-1), which moves both edges by
    // exactly 1.
    Vec2 m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    float d2 = m.x * m.x + m.y * m.y;
    // Opposite normals cancel out when a path doubles back on itself; there is no useful average,
    // so one side's normal stands in.
    if (d2 < 1e-6f) return a;
    float scale = 1.0f / d2;
    // The limit takes effect once d2 falls below 0.25, a turn of more than 120 degrees. The result
    // is then at most 2 long and shrinks as the corner gets sharper.
    if (scale > 4.0f) scale = 4.0f;
    return m * scale;
}

// Points that coincide (arcs of touching corners) would give edges without a direction.
std::vector<Vec2> without_repeats(std::span<const Vec2> pts, bool closed) {
    // Each point is compared with the last one kept, not with its neighbour in the input, so a run
    // of tiny steps cannot slip through as a whole. A closed path also loses end points that match
    // its start, since the closing edge would have no length.
    std::vector<Vec2> out;
    out.reserve(pts.size());
    auto same = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; };
    for (auto p : pts) {
        if (out.empty() || !same(out.back(), p)) out.push_back(p);
    }
    while (closed && out.size() > 1 && same(out.front(), out.back())) out.pop_back();
    return out;
}

// Writes into a mesh it does not own, which has to outlive it. Indices count from the start of the
// whole vertex buffer, so methods that add many vertices note the count beforehand and index from
// there.
class Builder {
  public:
    Builder(Mesh& mesh, Vec2 white_uv) : mesh_(mesh), white_(white_uv) {}

    // Makes the last command carry this clip and texture. Neighbouring shapes with the same state
    // merge into one command, and a command that has no triangles yet is taken over, so only the
    // last command can ever be empty.
    void use(Rect clip, TextureId texture) {
        if (!mesh_.commands.empty()) {
            auto& last = mesh_.commands.back();
            if (last.clip == clip && last.texture == texture) return;
            if (last.index_count == 0) {
                last.clip = clip;
                last.texture = texture;
                return;
            }
        }
        mesh_.commands.push_back(
            DrawCommand{clip, texture, static_cast<std::uint32_t>(mesh_.indices.size()), 0});
    }

    std::uint32_t vertex(Vec2 pos, std::uint32_t colour) { return vertex(pos, white_, colour); }
    std::uint32_t vertex(Vec2 pos, Vec2 uv, std::uint32_t colour) {
        mesh_.vertices.push_back(Vertex{pos, uv, colour});
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }
    // Counts towards the last command, so there must be one: call `use` first.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh_.indices.push_back(a);
        mesh_.indices.push_back(b);
        mesh_.indices.push_back(c);
        mesh_.commands.back().index_count += 3;
    }
    // A ready mesh (a segment map, a pieces grid: thousands of cells) in one go: its vertices follow
    // the ones there, so an index moves by where they start. A triangle naming a vertex it lacks is left out.
    // Written in place into room grown by doubling: pushing each vertex, or taking exactly the room of
    // each mesh, costs a pass of many meshes more than the copying itself.
    void append(const ShapeMesh& m, float ppp, bool atlas) {
        // Taken before the buffer grows, as the new vertices start here. With 10 vertices already
        // there, a triangle 0, 1, 2 becomes 10, 11, 12.
        const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
        const std::size_t count = m.vertices.size();
        grow(mesh_.vertices, count);
        // Fetched only after `grow`, which may move the storage.
        Vertex* out = mesh_.vertices.data() + base;
        for (std::size_t i = 0; i < count; ++i) {
            const Vertex& v = m.vertices[i];
            // A mesh on the atlas is plain colour: its own texture coordinates are ignored and the
            // white texel is used.
            out[i] = Vertex{v.pos * ppp, atlas ? white_ : v.uv, v.colour};
        }
        const std::size_t from = mesh_.indices.size();
        // Room for whole triangles only; of 7 indices the first 6 are used and the odd one is
        // ignored.
        grow(mesh_.indices, m.indices.size() / 3 * 3);
        std::uint32_t* idx = mesh_.indices.data() + from;
        std::size_t added = 0;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const std::uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            if (a >= count || b >= count || c >= count) continue;
            idx[added] = base + a;
            idx[added + 1] = base + b;
            idx[added + 2] = base + c;
            added += 3;
        }
        // Skipped triangles leave unused room at the end. It is cut off here so that the next
        // command's first index, taken from the buffer size, follows directly.
        mesh_.indices.resize(from + added);
        mesh_.commands.back().index_count += static_cast<std::uint32_t>(added);
    }
    template <typename T>
    static void grow(std::vector<T>& v, std::size_t more) {
        // With 90 elements in a capacity of 100, adding 20 wants 110 and reserves 200; adding 300
        // wants 390 and reserves just that. The new elements are value-initialised and then
        // overwritten by the caller.
        const std::size_t want = v.size() + more;
        if (want > v.capacity()) v.reserve(std::max(want, v.capacity() * 2));
        v.resize(want);
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }

    // Has no feather, so its edges are only sharp when the corners lie on whole pixels; the caller
    // snaps them first.
    void solid_rect(Rect r, Rgba8 colour) {
        const auto c = colour.packed();
        const auto a = vertex(r.min, c);
        const auto b = vertex({r.max.x, r.min.y}, c);
        const auto d = vertex(r.max, c);
        const auto e = vertex({r.min.x, r.max.y}, c);
        quad(a, b, d, e);
    }

    // Corners go nw, ne, se, sw as they were before any rotation, so that each meets its own
    // corner of `uv`.
    void textured_quad(const std::array<Vec2, 4>& corners, Rect uv, Rgba8 colour) {
        const auto c = colour.packed();
        const auto a = vertex(corners[0], uv.min, c);
        const auto b = vertex(corners[1], {uv.max.x, uv.min.y}, c);
        const auto d = vertex(corners[2], uv.max, c);
        const auto e = vertex(corners[3], {uv.min.x, uv.max.y}, c);
        quad(a, b, d, e);
    }

    // Takes points in either direction. Each becomes a pair, an inner vertex in full colour and an
    // outer one with none, half a feather to each side of the exact outline. The inner polygon is
    // filled as a fan, which is why the path has to be convex.
    void fill_convex(std::span<const Vec2> given, Rgba8 colour) {
        const std::vector<Vec2> pts = without_repeats(given, true);
        const std::size_t n = pts.size();
        if (n < 3) return;
        float area = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 a = pts[i], b = pts[(i + 1) % n];
            // Twice the signed area: positive for clockwise on screen with y down. The square
            // (0,0), (1,0), (1,1), (0,1) sums to 2.
            area += a.x * b.y - b.x * a.y;
        }
        const float side = area >= 0 ? 1.0f : -1.0f;
        std::vector<Vec2> edge_normals(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 d = normalised(pts[(i + 1) % n] - pts[i]);
            // On a clockwise path a top edge runs (1,0) and gets (0,-1), which points up and out.
            // `side` flips the normals of a path that runs the other way, or the feather would
            // fall inside the shape.
            edge_normals[i] = Vec2{d.y, -d.x} * side;
        }
        const auto inner_colour = colour.packed();
        const auto outer_colour = kTransparent.packed();
        const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 m = miter(edge_normals[(i + n - 1) % n], edge_normals[i]) * (kFeather / 2);
            vertex(pts[i] - m, inner_colour);
            vertex(pts[i] + m, outer_colour);
        }
        fan_and_ring(first, n);
    }

    // Lays four vertices across the line at each point: clear, full, full, clear. Three strips of
    // quads then join neighbouring points. A closed path has as many segments as points, an open
    // one has one fewer and its ends are cut square without a feather.
    void stroke(std::span<const Vec2> given, bool closed, float width, Rgba8 colour) {
        const std::vector<Vec2> pts = without_repeats(given, closed);
        const std::size_t n = pts.size();
        if (n < 2) return;
        // Thinner than the feather: draw a feather-wide line with less coverage.
        if (width < kFeather) {
            // A 0.5 px line gets half the colour at a width of 1 px, so it looks lighter instead
            // of dropping out between pixels.
            colour = colour.scaled(width / kFeather);
            width = kFeather;
        }
        const std::size_t segments = closed ? n : n - 1;
        std::vector<Vec2> seg_normals(segments);
        for (std::size_t i = 0; i < segments; ++i) {
            const Vec2 d = normalised(pts[(i + 1) % n] - pts[i]);
            seg_normals[i] = Vec2{d.y, -d.x};
        }
        // Half widths of the fully covered part and of the whole line with its fade. A width of 3
        // gives 1 and 2, with half coverage at 1.5; a width of 1 gives 0 and 1, so the full part
        // shrinks to a line.
        const float core = width / 2 - kFeather / 2;
        const float outer = width / 2 + kFeather / 2;
        const auto on = colour.packed();
        const auto off = kTransparent.packed();
        const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 m;
            if (closed) {
                m = miter(seg_normals[(i + segments - 1) % segments], seg_normals[i % segments]);
            } else if (i == 0) {
                m = seg_normals[0];
            } else if (i == n - 1) {
                m = seg_normals[segments - 1];
            } else {
                m = miter(seg_normals[i - 1], seg_normals[i]);
            }
            vertex(pts[i] + m * outer, off);
            vertex(pts[i] + m * core, on);
            vertex(pts[i] - m * core, on);
            vertex(pts[i] - m * outer, off);
        }
        for (std::size_t i = 0; i < segments; ++i) {
            const auto a = first + 4 * static_cast<std::uint32_t>(i);
            // The wrap to the first point happens only on a closed path; on an open one i + 1
            // stays below n.
            const auto b = first + 4 * static_cast<std::uint32_t>((i + 1) % n);
            for (std::uint32_t k = 0; k < 3; ++k) quad(a + k, b + k, b + k + 1, a + k + 1);
        }
    }

    // A filled inner path ringed by an outer one of as many points, fading from `colour` to nothing; with
    // texture coordinates per point when given (else the white texel).
    void soft_fill(std::span<const Vec2> inner, std::span<const Vec2> outer, Rgba8 colour,
                   std::span<const Vec2> inner_uv = {}, std::span<const Vec2> outer_uv = {}) {
        // Both paths need the same number of points in the same order, and a given uv list one
        // entry per point; the sizes are not compared here.
        const std::size_t n = inner.size();
        const auto on = colour.packed();
        const auto off = kTransparent.packed();
        const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
        for (std::size_t i = 0; i < n; ++i) {
            vertex(inner[i], inner_uv.empty() ? white_ : inner_uv[i], on);
            vertex(outer[i], outer_uv.empty() ? white_ : outer_uv[i], off);
        }
        fan_and_ring(first, n);
    }

  private:
    // Indexes n (inner, outer) vertex pairs from `first`: the inner polygon as a fan, the band out to the
    // outer one as quads.
    void fan_and_ring(std::uint32_t first, std::size_t n) {
        // Written as i + 1 < n because n is unsigned and n - 2 would wrap round for short paths.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            triangle(first, first + 2 * static_cast<std::uint32_t>(i),
                     first + 2 * static_cast<std::uint32_t>(i + 1));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = first + 2 * static_cast<std::uint32_t>(i);
            const auto b = first + 2 * static_cast<std::uint32_t>((i + 1) % n);
            quad(a, a + 1, b + 1, b);
        }
    }

    Mesh& mesh_;
    Vec2 white_;
};

// The inner and outer paths of a soft rect, in px: both rounded about the same corner centres, so their
// points pair up. A corner is rounded by at least half the blur.
std::pair<std::vector<Vec2>, std::vector<Vec2>> soft_rect_paths(Rect r, float radius, float blur) {
    // Half the shorter side, kept from going below zero so that `clamp` gets bounds in the right
    // order.
    const float limit = std::max(std::min(r.width(), r.height()) / 2, 0.0f);
    // The blur can reach inwards no further than the middle of the rect, so a wide blur on a thin
    // rect is narrowed to its shorter side.
    const float half = std::min(blur, 2 * limit) / 2;
    // The corner centre sits at least `half` in from the edges, so the inner radius never goes
    // negative. For a 100 by 40 rect with radius 4 and blur 16, `half` is 8, the centre 8, the
    // inner radius 0 and the outer 16.
    const float centre_in = std::clamp(std::max(radius, half), 0.0f, limit);
    const float inner = centre_in - half, outer = centre_in + half;
    // Counted from the larger radius and used for both arcs. An inner radius of 0 repeats the same
    // point, which has to stay because the paths are paired by index.
    const int steps = std::clamp(static_cast<int>(std::ceil(outer * 0.75f)), 2, 24);
    std::pair<std::vector<Vec2>, std::vector<Vec2>> out;
    auto corner = [&](Vec2 c, float from_deg) {
        for (int i = 0; i <= steps; ++i) {
            const float a = (from_deg + 90.0f * static_cast<float>(i) / static_cast<float>(steps)) *
                            std::numbers::pi_v<float> / 180.0f;
            const Vec2 d{std::cos(a), std::sin(a)};
            out.first.push_back(c + d * inner);
            out.second.push_back(c + d * outer);
        }
    };
    corner({r.min.x + centre_in, r.min.y + centre_in}, 180);
    corner({r.max.x - centre_in, r.min.y + centre_in}, 270);
    corner({r.max.x - centre_in, r.max.y - centre_in}, 0);
    corner({r.min.x + centre_in, r.max.y - centre_in}, 90);
    return out;
}

// Clockwise on screen (y down): nw, ne, se, sw corners, each an arc when rounded. Radii are px here.
std::vector<Vec2> rounded_rect_path(Rect r, float nw, float ne, float sw, float se) {
    // No radius may pass half the shorter side, so two arcs on one side can touch but not overlap.
    const float limit = std::min(r.width(), r.height()) / 2;
    auto clampr = [limit](float v) { return std::clamp(v, 0.0f, std::max(limit, 0.0f)); };
    nw = clampr(nw);
    ne = clampr(ne);
    sw = clampr(sw);
    se = clampr(se);
    std::vector<Vec2> out;
    auto arc = [&out](Vec2 c, float radius, float from_deg) {
        if (radius <= 0) {
            out.push_back(c);
            return;
        }
        // About three steps for every 4 px of radius: 8 px gives 6 steps and 7 points, since both
        // ends of the arc are included. Touching arcs therefore repeat a point, which
        // `without_repeats` removes later.
        const int steps = std::clamp(static_cast<int>(std::ceil(radius * 0.75f)), 2, 24);
        for (int i = 0; i <= steps; ++i) {
            const float a = (from_deg + 90.0f * static_cast<float>(i) / static_cast<float>(steps)) *
                            std::numbers::pi_v<float> / 180.0f;
            out.push_back(Vec2{c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
        }
    };
    arc({r.min.x + nw, r.min.y + nw}, nw, 180);
    arc({r.max.x - ne, r.min.y + ne}, ne, 270);
    arc({r.max.x - se, r.max.y - se}, se, 0);
    arc({r.min.x + sw, r.max.y - sw}, sw, 90);
    return out;
}

// The last point stops one step short of the first, as the callers close the path. A radius of 20
// px gives 30 points; the count stays between 12 and 128.
std::vector<Vec2> circle_path(Vec2 c, float radius) {
    const int steps = std::clamp(static_cast<int>(std::ceil(radius * 1.5f)), 12, 128);
    std::vector<Vec2> out;
    out.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(steps);
        out.push_back(Vec2{c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    return out;
}

std::vector<Vec2> scaled(std::span<const Vec2> pts, float ppp) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (auto p : pts) out.push_back(p * ppp);
    return out;
}

// Visitor for one shape, with one overload for each kind. `clip` is already in pixels, while the
// shape's own measures are in points and are scaled here.
struct Emit {
    Builder& b;
    float ppp;
    Rect clip;

    void operator()(const Shape::RectCrisp& s) const {
        b.use(clip, kAtlasTexture);
        b.solid_rect(snap_to_pixels(s.rect, ppp), s.fill);
    }
    void operator()(const Shape::RectFill& s) const {
        b.use(clip, kAtlasTexture);
        const Rect r = s.rect.scaled(ppp);
        b.fill_convex(
            rounded_rect_path(r, s.radii.nw * ppp, s.radii.ne * ppp, s.radii.sw * ppp, s.radii.se * ppp),
            s.fill);
    }
    void operator()(const Shape::RectStroke& s) const {
        b.use(clip, kAtlasTexture);
        const float w = s.stroke.width * ppp;
        // A stroke thinner than the feather is drawn feather-wide; place it by that width.
        const float placed = std::max(w, kFeather);
        // Moves the centre line by half the drawn width so that the stroke's edge, not its middle,
        // lies on the rect. Inside with 2 pt at ppp 1.5 draws 3 px and shrinks the path by 1.5; a
        // negative shift makes it larger.
        const float shift = s.kind == StrokeKind::Inside    ? placed / 2
                            : s.kind == StrokeKind::Outside ? -placed / 2
                                                            : 0;
        const Rect r = s.rect.scaled(ppp).shrunk(shift);
        // Radii change by the same shift, which keeps the arcs about the same centres as the
        // rect's own corners. An 8 pt corner in that example is 12 px and becomes 10.5.
        auto rad = [&](std::uint8_t v) { return std::max(0.0f, v * ppp - shift); };
        // Passes the true width, not `placed`, because `stroke` needs it to reduce the coverage of
        // thin lines.
        b.stroke(rounded_rect_path(r, rad(s.radii.nw), rad(s.radii.ne), rad(s.radii.sw), rad(s.radii.se)),
                 true, w, s.stroke.colour);
    }
    void operator()(const Shape::Circle& s) const {
        b.use(clip, kAtlasTexture);
        const auto path = circle_path(s.centre * ppp, s.radius * ppp);
        if (s.fill != kTransparent) b.fill_convex(path, s.fill);
        if (s.stroke) b.stroke(path, true, s.stroke->width * ppp, s.stroke->colour);
    }
    void operator()(const Shape::Polyline& s) const {
        b.use(clip, kAtlasTexture);
        b.stroke(scaled(s.points, ppp), s.closed, s.stroke.width * ppp, s.stroke.colour);
    }
    void operator()(const Shape::Convex& s) const {
        b.use(clip, kAtlasTexture);
        b.fill_convex(scaled(s.points, ppp), s.fill);
    }
    void operator()(const Shape::MeshS& s) const {
        b.use(clip, s.mesh->texture);
        b.append(*s.mesh, ppp, s.mesh->texture == kAtlasTexture);
    }
    void operator()(const Shape::Image& s) const {
        b.use(clip, s.texture);
        const Rect r = s.dst.scaled(ppp);
        const Vec2 c = r.centre();
        const float cs = std::cos(s.rotation), sn = std::sin(s.rotation);
        // Rotates about the centre by an angle in radians, clockwise on screen for positive values
        // as y points down. Without a rotation the point is returned untouched, so no rounding
        // creeps in.
        auto turn = [&](Vec2 p) {
            if (s.rotation == 0) return p;
            const Vec2 d = p - c;
            return Vec2{c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
        };
        if (s.radii.none()) {
            b.textured_quad({turn(r.min), turn({r.max.x, r.min.y}), turn(r.max), turn({r.min.x, r.max.y})},
                            s.uv, s.tint);
            return;
        }
        rounded_image(r, s, turn);
    }
    // The rounded outline with a one-pixel feather; texture coordinates follow the unrotated place.
    template <class Turn>
    void rounded_image(Rect r, const Shape::Image& s, Turn turn) const {
        const auto path = without_repeats(
            rounded_rect_path(r, s.radii.nw * ppp, s.radii.ne * ppp, s.radii.sw * ppp, s.radii.se * ppp),
            true);
        const std::size_t n = path.size();
        if (n < 3) return;
        auto uv_at = [&](Vec2 p) {
            // Feather points lie half a pixel past the edge, so u and v may leave 0..1 slightly:
            // on a 100 px wide image the outer left point has u = -0.005. An empty side gives 0
            // instead of a division by zero.
            const float u = r.width() > 0 ? (p.x - r.min.x) / r.width() : 0;
            const float v = r.height() > 0 ? (p.y - r.min.y) / r.height() : 0;
            return Vec2{s.uv.min.x + u * s.uv.width(), s.uv.min.y + v * s.uv.height()};
        };
        std::vector<Vec2> inner, outer, inner_uv, outer_uv;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 before = normalised(path[i] - path[(i + n - 1) % n]);
            const Vec2 after = normalised(path[(i + 1) % n] - path[i]);
            // Clockwise on screen (y down): the outward normal of (dx, dy) is (dy, -dx).
            const Vec2 m = miter(Vec2{before.y, -before.x}, Vec2{after.y, -after.x}) * (kFeather / 2);
            // Offsets and texture coordinates are worked out on the upright outline and only the
            // finished position is turned, so the picture rotates with its frame.
            inner.push_back(turn(path[i] - m));
            outer.push_back(turn(path[i] + m));
            inner_uv.push_back(uv_at(path[i] - m));
            outer_uv.push_back(uv_at(path[i] + m));
        }
        b.soft_fill(inner, outer, s.tint, inner_uv, outer_uv);
    }
    void operator()(const Shape::SoftRect& s) const {
        b.use(clip, kAtlasTexture);
        const auto [inner, outer] =
            soft_rect_paths(s.rect.scaled(ppp), s.radius * ppp, std::max(s.blur * ppp, kFeather));
        b.soft_fill(inner, outer, s.colour);
    }
    void operator()(const Shape::Text& s) const {
        b.use(clip, kAtlasTexture);
        // Only the origin is rounded to a whole pixel, so glyphs keep their spacing within the
        // block.
        const Vec2 origin{std::round(s.pos.x * ppp), std::round(s.pos.y * ppp)};
        // Quads are in pixels at the ppp the block was laid out for. The factor is 1 when that
        // matches this pass; a block made at 1 and painted at 1.5 is enlarged by 1.5.
        const float k = ppp / s.block->ppp;
        for (const auto& row : s.block->rows) {
            for (const auto& q : row.quads) {
                const Rect r{origin + q.px.min * k, origin + q.px.max * k};
                b.textured_quad({r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}}, q.uv,
                                q.colour.value_or(s.fallback));
            }
        }
    }
};

}  // namespace

Mesh tessellate(const ShapeList& list, const TessellateOptions& options) {
    Mesh mesh;
    mesh.vertices.reserve(options.vertices_hint);
    mesh.indices.reserve(options.indices_hint);
    Builder builder(mesh, options.white_uv);
    // The window in whole pixels: 333 pt at ppp 1.5 is 499.5 and becomes 500. Each clip is cut to
    // it.
    const Rect window{{0, 0}, {std::round(list.size.x * list.ppp), std::round(list.size.y * list.ppp)}};
    // Within a band: the window's own shapes and unlisted areas first, then each listed area, bottom up.
    auto rank = [&](Id area) -> std::size_t {
        if (area == Id{}) return 0;
        const auto at = std::find(list.areas.begin(), list.areas.end(), area);
        return at == list.areas.end() ? 0 : static_cast<std::size_t>(at - list.areas.begin()) + 1;
    };
    for (auto band : {BandOrder::Background, BandOrder::Main, BandOrder::Foreground, BandOrder::Tooltip}) {
        // Runs up to and including the number of areas, since listed areas rank from 1. With areas
        // {A, B}, layer 0 is the window, 1 is A and 2 is B. Shapes of the same layer keep their
        // order in the list.
        for (std::size_t layer = 0; layer <= list.areas.size(); ++layer) {
            for (const auto& shape : list.shapes) {
                if (shape.band != band || rank(shape.area) != layer) continue;
                const Rect clip = snap_to_pixels(shape.clip, list.ppp).intersect(window);
                if (clip.empty()) continue;
                std::visit(Emit{builder, list.ppp, clip}, shape.what);
            }
        }
    }
    // A shape can select its state and then add nothing, such as a polygon with fewer than three
    // distinct points, which may leave an empty command at the end.
    std::erase_if(mesh.commands, [](const DrawCommand& c) { return c.index_count == 0; });
    return mesh;
}

}  // namespace kzo::ui
