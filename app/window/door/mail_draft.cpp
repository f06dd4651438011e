#include "app/window/door/mail_draft.hpp"

namespace kzo::ui {

std::string mail_field_encode(std::string_view text) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.append("%20");
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string mail_draft_address(std::string_view subject, std::string_view body) {
    return "mailto:?subject=" + mail_field_encode(subject) + "&body=" + mail_field_encode(body);
}

}  // namespace kzo::ui
