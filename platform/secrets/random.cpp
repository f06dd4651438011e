/*
 * Fills buffers from the kernel's random source. The integer and hex helpers draw through
 * random_bytes, so a source that fails ends the process instead of giving them weak output. The
 * comparison stands apart from the rest.
 */
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kzo::platform {

void random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a random source no token or key can be made safely.
            std::abort();
        }
        // getrandom may fill less than was asked for, so the next round goes on behind the bytes
        // already there.
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t random_u64() {
    std::uint8_t b[8];
    random_bytes(b);
    std::uint64_t v = 0;
    for (std::uint8_t x : b) v = (v << 8) | x;
    return v;
}

std::string random_hex(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    random_bytes(bytes);
    return lower_hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace kzo::platform
