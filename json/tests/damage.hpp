#pragma once
// One random edit to a document, the damage the fuzzing tests put it through: a byte from `bytes` put in
// place of one, put in before one, or one taken out, the place and the byte drawn from `rng`.

#include <random>
#include <string>
#include <string_view>

namespace kzo::json::testing {

inline void damage_once(std::string& text, std::mt19937& rng, std::string_view bytes) {
    const std::size_t at = rng() % text.size();
    const char b = bytes[rng() % bytes.size()];
    switch (rng() % 3) {
        case 0:
            text[at] = b;
            break;
        case 1:
            text.insert(at, 1, b);
            break;
        default:
            text.erase(at, 1);
            break;
    }
}

}  // namespace kzo::json::testing
