/*
 * Writes the stored premultiplied channels as lower-case hex, high digit first: 5 becomes "05",
 * 255 "ff".
 */
#include "ui/core/colour.hpp"

namespace kzo::ui {

std::string Rgba8::hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (std::uint8_t c : {r, g, b, a}) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace kzo::ui
