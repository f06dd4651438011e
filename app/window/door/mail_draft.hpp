#pragma once
// The address of a mail draft for the desktop's mail program.

#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// The form encoding of a mail address's field, with "%20" for blanks: letters, digits and "*-._" stay.
std::string mail_field_encode(std::string_view text);
// "mailto:?subject=...&body=..."
std::string mail_draft_address(std::string_view subject, std::string_view body);

}  // namespace kzo::window
