#pragma once
// Cryptographic random bytes from the kernel, and constant-time comparison for secrets.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kzo::platform {

// Fills the buffer from getrandom(2); blocks only until the kernel's pool is ready at boot.
void random_bytes(std::span<std::uint8_t> out);
std::uint64_t random_u64();
// `count` random bytes as 2*count lowercase hexadecimal digits.
std::string random_hex(std::size_t count);

// Equal lengths and equal bytes, looking at every byte whatever the first difference.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace kzo::platform
