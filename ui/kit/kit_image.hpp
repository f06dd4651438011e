#pragma once
// A picture from the image cache painted at a rectangle: nothing while it loads, a crossed-out frame in
// the error colour when it failed, the picture once it is ready.

#include <memory>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/core/images/image_cache.hpp"

namespace kzo::ui {

// Asked for at the rectangle's size in device pixels.
ImageState paint_image(Ui& ui, Rect r, std::string_view address);
// Registers `bytes` under the address first when it has none.
ImageState paint_image(Ui& ui, Rect r, std::string_view address, const ImageBytes& bytes);

// A picture built into the program under a fixed address (assets::named_picture): its bytes, shared for
// the run; none for another address.
ImageBytes named_picture_bytes(std::string_view address);
// The program's icon at `size` px (one of the sizes built), decoded once for the run; empty when it does
// not decode.
std::shared_ptr<const Image> app_icon_image(int size);

}  // namespace kzo::ui
