// libFuzzer entry over the torrent readers (built with -DKZO_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "torrent/fuzz/exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kzo::torrent::fuzz::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
