/*
 * Writes text as percent escapes byte by byte, so a character of several UTF-8 bytes becomes
 * several escapes.
 */
#include "platform/text/percent.hpp"

namespace kzo::platform {

std::string percent_encoded(std::string_view text, std::string_view kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that a byte from 0x80 up still gives table indexes of 0 to 15: 0xC3 gives
        // 12 and 3, hence "%C3".
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           kept.find(c) != std::string_view::npos;
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace kzo::platform
