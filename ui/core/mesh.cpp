#include "ui/core/mesh.hpp"

#include <cstring>

namespace kzo::ui {

namespace {
constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ULL;

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * kMix;
    return h ^ (h >> 29);
}

// The mesh of a busy window has tens of thousands of vertices, hashed every pass: four independent lanes
// of eight bytes each, so the multiplies do not wait on one another.
std::uint64_t hash_bytes(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t lanes[4] = {h, h ^ 0x6a09e667f3bcc908ULL, h ^ 0xbb67ae8584caa73bULL,
                              h ^ 0x3c6ef372fe94f82bULL};
    std::size_t i = 0;
    for (; p != nullptr && i + 32 <= size; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, 32);
        for (int k = 0; k < 4; ++k) lanes[k] = mix(lanes[k], w[k]);
    }
    h = mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    for (; p != nullptr && i + 8 <= size; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        h = mix(h, w);
    }
    std::uint64_t tail = 0;
    if (p != nullptr && size > i) std::memcpy(&tail, p + i, size - i);
    h = (h ^ tail ^ size) * kMix;
    return h ^ (h >> 32);
}
}  // namespace

std::uint64_t Mesh::hash() const {
    static_assert(sizeof(Vertex) == 20, "vertices are hashed as raw bytes, without padding");
    std::uint64_t h = 0xcbf29ce484222325ULL;
    h = hash_bytes(h, vertices.data(), vertices.size() * sizeof(Vertex));
    h = hash_bytes(h, indices.data(), indices.size() * sizeof(std::uint32_t));
    for (const auto& c : commands) {
        const float f[4] = {c.clip.min.x, c.clip.min.y, c.clip.max.x, c.clip.max.y};
        const std::uint32_t u[3] = {c.texture.v, c.index_offset, c.index_count};
        h = hash_bytes(h, f, sizeof f);
        h = hash_bytes(h, u, sizeof u);
    }
    return h;
}

}  // namespace kzo::ui
