#pragma once
// Percent-encoding of bytes for addresses, file addresses and form fields; decoding is in text.hpp.

#include <string>
#include <string_view>

namespace kzo::platform {

// Each byte as "%" and two capital hexadecimal digits, except ASCII letters, digits and the bytes of `kept`.
std::string percent_encoded(std::string_view text, std::string_view kept = "-._~");

}  // namespace kzo::platform
