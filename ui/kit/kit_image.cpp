#include "ui/kit/kit_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "ui/assets/embedded.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

ImageState paint_lookup(Ui& ui, Rect r, const ImageLookup& got) {
    Painter p = ui.painter();
    if (got.state == ImageState::Ready && got.texture) {
        p.image(*got.texture, r, Rect{{0, 0}, {1, 1}}, kWhite);
    } else if (got.state == ImageState::Failed) {
        const Rgba8 c = theme::theme_colour(theme::Role::Error);
        p.rect_stroke(r, {}, Stroke{1, c}, StrokeKind::Inside);
        const Rect in = r.shrunk(std::min(3.0f, std::min(r.width(), r.height()) / 4));
        const std::array<Vec2, 2> a{{in.min, in.max}}, b{{{in.max.x, in.min.y}, {in.min.x, in.max.y}}};
        p.polyline(a, Stroke{1, c});
        p.polyline(b, Stroke{1, c});
    }
    return got.state;
}

std::pair<int, int> pixel_size(const Ui& ui, Rect r) {
    const float ppp = ui.painter().ppp();
    return {std::max(1, static_cast<int>(std::lround(r.width() * ppp))),
            std::max(1, static_cast<int>(std::lround(r.height() * ppp)))};
}

}  // namespace

ImageState paint_image(Ui& ui, Rect r, std::string_view address) {
    r = mirror(r);
    const auto [w, h] = pixel_size(ui, r);
    return paint_lookup(ui, r, ui.ctx().images().get(address, w, h));
}

ImageState paint_image(Ui& ui, Rect r, std::string_view address, const ImageBytes& bytes) {
    r = mirror(r);
    const auto [w, h] = pixel_size(ui, r);
    return paint_lookup(ui, r, ui.ctx().images().get(address, bytes, w, h));
}

ImageBytes named_picture_bytes(std::string_view address) {
    static std::mutex lock;
    static std::map<std::string, ImageBytes, std::less<>> kept;
    std::lock_guard guard(lock);
    if (auto it = kept.find(address); it != kept.end()) return it->second;
    ImageBytes bytes;
    if (const auto found = assets::named_picture(address))
        bytes = std::make_shared<const std::vector<std::uint8_t>>(found->begin(), found->end());
    kept.emplace(std::string(address), bytes);
    return bytes;
}

std::shared_ptr<const Image> app_icon_image(int size) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const Image>> kept;
    std::lock_guard guard(lock);
    if (auto it = kept.find(size); it != kept.end()) return it->second;
    std::shared_ptr<const Image> image;
    const auto bytes = assets::find_file(assets::app_icons(), "kzo-" + std::to_string(size) + ".png");
    if (bytes) {
        if (auto decoded = decode_image(*bytes, size, size))
            image = std::make_shared<const Image>(std::move(*decoded));
    }
    kept.emplace(size, image);
    return image;
}

}  // namespace kzo::ui
