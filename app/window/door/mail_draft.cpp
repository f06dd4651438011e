/*
 * Builds a mailto address without a recipient, encoding subject and body separately so their text
 * cannot pass for the address's own separators.
 */
#include "app/window/door/mail_draft.hpp"

#include "app/window/base/window_namespace.hpp"
#include "platform/text/percent.hpp"

namespace kzo::window {

std::string mail_field_encode(std::string_view text) {
    return platform::percent_encoded(text, "*-._");
}

std::string mail_draft_address(std::string_view subject, std::string_view body) {
    return "mailto:?subject=" + mail_field_encode(subject) + "&body=" + mail_field_encode(body);
}

}  // namespace kzo::window
