/*
 * Copies a window's contents from the X server into an image and works out the share of nearly
 * black pixels from a coarse grid of samples.
 */
#include "app/ui/main/start/tests/x_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kzo::ui::start_testing {

std::optional<double> black_share(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<double> share;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0) {
        if (XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            long dark = 0, all = 0;
            for (int y = 0; y < attributes.height; y += 4) {
                for (int x = 0; x < attributes.width; x += 4) {
                    const unsigned long p = XGetPixel(image, x, y);
                    // Reads red, green and blue as eight bits each from the top down, so 0x070809
                    // gives 7, 8 and 9 and is not dark.
                    const unsigned long r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                    ++all;
                    if (r < 8 && g < 8 && b < 8) ++dark;
                }
            }
            // Width and height are above zero here, so at least pixel (0, 0) was counted and the
            // divisor is not zero.
            share = static_cast<double>(dark) / static_cast<double>(all);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return share;
}

}  // namespace kzo::ui::start_testing
