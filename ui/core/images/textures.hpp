#pragma once
// Named textures that any thread may create or free; the renderer picks up changes by generation on the
// window thread. Pixels are premultiplied RGBA8; clamped, no mipmaps.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/images/image.hpp"
#include "ui/core/mesh.hpp"

namespace kzo::ui {

struct TexParams {
    bool nearest = false;  // else linear
};

struct TextureEntry {
    std::string name;
    std::shared_ptr<const Image> image;
    TexParams params;
    std::uint64_t generation = 0;
};

class Textures {
  public:
    // Loading a name again replaces its pixels under the same id.
    TextureId load(std::string name, Image premultiplied, TexParams params = {});
    void free(TextureId id);
    std::optional<TextureId> find(std::string_view name) const;
    // A copy of what is there now (the image is shared, not copied).
    std::map<TextureId, TextureEntry> snapshot() const;

  private:
    mutable std::mutex mutex_;
    std::map<TextureId, TextureEntry> entries_;
    std::uint32_t next_ = 1;
    std::uint64_t generation_ = 0;
};

}  // namespace kzo::ui
