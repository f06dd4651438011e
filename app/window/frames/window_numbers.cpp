/*
 * Hands out window numbers per kind and takes them back; a number stays held until release gets
 * the same kind and number, so each take needs its release.
 */
#include "app/window/frames/window_numbers.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

std::string numbered_title(std::uint32_t number, std::string_view base) {
    if (number <= 1) return std::string(base);
    return std::string(base) + "-" + std::to_string(number);
}

std::uint32_t smallest_free_number(const std::set<std::uint32_t>& taken) {
    std::uint32_t n = 1;
    // The set is sorted: the first gap is the answer.
    for (std::uint32_t held : taken) {
        if (held < n) continue;
        // With 1, 2 and 4 held, n has reached 3 when 4 comes up, and 3 is free.
        if (held != n) break;
        ++n;
    }
    return n;
}

std::uint32_t WindowNumbers::take(std::string_view kind) {
    auto at = taken_.find(kind);
    if (at == taken_.end()) at = taken_.emplace(std::string(kind), std::set<std::uint32_t>{}).first;
    const std::uint32_t n = smallest_free_number(at->second);
    at->second.insert(n);
    return n;
}

void WindowNumbers::release(std::string_view kind, std::uint32_t number) {
    auto at = taken_.find(kind);
    if (at == taken_.end()) return;
    at->second.erase(number);
    if (at->second.empty()) taken_.erase(at);
}

// The reference points into the map and goes stale when release drops the kind's last number.
const std::set<std::uint32_t>& WindowNumbers::taken(std::string_view kind) const {
    static const std::set<std::uint32_t> none;
    auto at = taken_.find(kind);
    return at == taken_.end() ? none : at->second;
}

}  // namespace kzo::window
