#pragma once
// Inputs for the fuzz tests of text readers: random bytes, and a good text with a few bytes broken.

#include <cstddef>
#include <random>
#include <string>

namespace kzo::testing {

// Up to `max` random bytes.
inline std::string random_input(std::mt19937& rng, std::size_t max) {
    std::uniform_int_distribution<std::size_t> len(0, max);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(len(rng), '\0');
    for (char& c : s) c = static_cast<char>(byte(rng));
    return s;
}

// `text` with four of its bytes (perhaps the same one again) set at random.
inline std::string damaged(std::mt19937& rng, std::string text) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 4 && !text.empty(); ++i) {
        std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
        text[at(rng)] = static_cast<char>(byte(rng));
    }
    return text;
}

}  // namespace kzo::testing
