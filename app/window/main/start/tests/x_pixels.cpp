/*
 * Reads a window's picture back from the X server over a connection opened and closed within each
 * call, so nothing is shared between calls. Both functions ask for the window's size first, fetch
 * the whole window as one image, and copy what they need out of it before freeing it. One boils
 * the image down to a share of dark samples; the other keeps the full pixels together with the
 * window's place on the screen.
 */
#include "app/window/main/start/tests/x_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {

std::optional<double> black_share(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<double> share;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0) {
        if (XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            // The size check above makes sure the pixel at 0,0 is sampled, so the division below
            // never has a zero count. A 10 by 10 window gives 9 samples, at 0, 4 and 8 both ways.
            long dark = 0, all = 0;
            for (int y = 0; y < attributes.height; y += 4) {
                for (int x = 0; x < attributes.width; x += 4) {
                    const unsigned long p = XGetPixel(image, x, y);
                    const unsigned long r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                    ++all;
                    if (r < 8 && g < 8 && b < 8) ++dark;
                }
            }
            share = static_cast<double>(dark) / static_cast<double>(all);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return share;
}

std::optional<WindowPixels> window_pixels(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return std::nullopt;
    // A window not wholly on the screen cannot be read: none, not the end of the test program.
    const auto old_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<WindowPixels> out;
    XWindowAttributes attributes{};
    ::Window child = 0;
    WindowPixels pixels;
    // The window's own corner 0,0 is translated to root window coordinates, which fills in x and y
    // before the image is read.
    if (XGetWindowAttributes(d, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0 &&
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &pixels.x, &pixels.y, &child) != 0) {
        if (XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            pixels.width = attributes.width;
            pixels.height = attributes.height;
            pixels.rgb.reserve(static_cast<std::size_t>(pixels.width * pixels.height));
            for (int y = 0; y < pixels.height; ++y) {
                for (int x = 0; x < pixels.width; ++x) {
                    // Only the low 24 bits are kept, so a value compares directly with 0xRRGGBB.
                    pixels.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
                }
            }
            XDestroyImage(image);
            out = std::move(pixels);
        }
    }
    // Xlib errors can arrive late: the sync brings in those still pending while the quiet handler
    // is in place, before the old one returns.
    XSync(d, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(d);
    return out;
}

}  // namespace kzo::window::start_testing
