/*
 * Feeds key parts byte by byte into a running hash, each behind a tag byte for its kind, and
 * scrambles the state once at the end to give a 64-bit id. The order of the parts counts.
 */
#include "ui/core/id.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kzo::ui {

namespace {
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint8_t kTagText = 1;
constexpr std::uint8_t kTagUnsigned = 2;
constexpr std::uint8_t kTagSigned = 3;

std::uint64_t splitmix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
}  // namespace

IdHasher::IdHasher() : state_(kFnvOffset) {}

void IdHasher::byte(std::uint8_t b) {
    state_ ^= b;
    state_ *= kFnvPrime;
}

void IdHasher::text(std::string_view s) {
    byte(kTagText);
    number(s.size());
    for (char c : s) byte(static_cast<std::uint8_t>(c));
}

void IdHasher::number(std::uint64_t n) {
    byte(kTagUnsigned);
    // Low byte first by shifting, so the hash does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(n >> (8 * i)));
}

void IdHasher::signed_number(std::int64_t n) {
    byte(kTagSigned);
    const auto u = static_cast<std::uint64_t>(n);
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(u >> (8 * i)));
}

// FNV alone mixes the last bytes poorly; the final mix spreads them over every bit.
std::uint64_t IdHasher::finish() const {
    return splitmix64(state_);
}

Id Id::from(std::string_view text) {
    return of(text);
}

std::string Id::short_form() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::int32_t sat_i32(float v) {
    if (std::isnan(v)) return 0;
    // As a float, INT32_MAX rounds up to 2147483648, so this test catches the first value the cast
    // could not hold; the next float below, 2147483520, still casts exactly.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace kzo::ui
