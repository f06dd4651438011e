#pragma once
// The offscreen OpenGL 3.3 renderer: draws a mesh (through MeshDrawer) into its own framebuffer and reads it
// back as an Image.
// `create_headless` makes its own context through EGL on Mesa's surfaceless platform, so tests need no
// display.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/images/atlas.hpp"
#include "ui/core/images/image.hpp"
#include "ui/core/images/textures.hpp"
#include "ui/core/mesh.hpp"

namespace kzo::ui::gl {

class Renderer {
  public:
    // Chooses Mesa's software rasteriser (llvmpipe) unless the caller's environment already names a driver.
    static std::expected<std::unique_ptr<Renderer>, std::string> create_headless();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the mesh over `clear` into a width × height px target and reads it back (premultiplied). With
    // `only`, just those pixels are drawn again over what the last call of the same size left.
    Image render_to_image(const Mesh& mesh, int width, int height, const FontAtlas& atlas,
                          const std::map<TextureId, TextureEntry>& textures, Rgba8 clear,
                          const std::vector<Rect>* only = nullptr);
    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
    const std::string& renderer_name() const { return renderer_name_; }

  private:
    struct State;
    explicit Renderer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    std::string renderer_name_;
};

}  // namespace kzo::ui::gl
