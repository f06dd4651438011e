/*
 * Tells whether two meshes are identical, comparing vertices and indices as raw bytes and commands
 * field by field. Order counts too: the same triangles listed differently are not the same mesh.
 */
#include "ui/core/mesh.hpp"

#include <cstring>

namespace kzo::ui {

bool Mesh::same_as(const Mesh& other) const {
    static_assert(sizeof(Vertex) == 20, "vertices are compared as raw bytes, without padding");
    const auto same_bytes = [](const auto& a, const auto& b) {
        // Sizes come first so memcmp stays inside both arrays; empty ones skip it, as their data()
        // may be null.
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a.front())) == 0);
    };
    if (!same_bytes(vertices, other.vertices) || !same_bytes(indices, other.indices)) return false;
    if (commands.size() != other.commands.size()) return false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand &a = commands[i], &b = other.commands[i];
        if (a.clip != b.clip || a.texture.v != b.texture.v || a.index_offset != b.index_offset ||
            a.index_count != b.index_count)
            return false;
    }
    return true;
}

}  // namespace kzo::ui
