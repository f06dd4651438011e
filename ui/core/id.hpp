#pragma once
// 64-bit identities for widgets, windows and memory entries: a fixed-seed hash over a typed encoding, so
// ("ab", "c") and ("a", "bc") differ, and ids are the same in every run.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kzo::ui {

class IdHasher {
  public:
    IdHasher();
    void text(std::string_view s);
    void number(std::uint64_t n);
    void signed_number(std::int64_t n);
    std::uint64_t finish() const;

  private:
    void byte(std::uint8_t b);
    std::uint64_t state_;
};

struct Id {
    std::uint64_t v = 0;

    static Id from(std::string_view text);
    template <class... P>
    static Id of(const P&... parts) {
        IdHasher h;
        (add(h, parts), ...);
        return Id{h.finish()};
    }
    Id with(std::string_view key) const { return of(*this, key); }
    Id with(std::uint64_t n) const { return of(*this, n); }
    // Zero stands for "no id" in the places that take one; a key that hashes to it becomes 1.
    Id non_zero() const { return Id{v == 0 ? 1 : v}; }
    // Always 16 hex digits: shorter forms would collide.
    std::string short_form() const;
    explicit operator bool() const { return v != 0; }
    friend auto operator<=>(Id, Id) = default;

  private:
    static void add(IdHasher& h, Id id) {
        h.number(0x1d);
        h.number(id.v);
    }
    static void add(IdHasher& h, std::string_view s) { h.text(s); }
    static void add(IdHasher& h, const std::string& s) { h.text(s); }
    static void add(IdHasher& h, const char* s) { h.text(s); }
    template <class N>
    requires std::is_integral_v<N>
    static void add(IdHasher& h, N n) {
        if constexpr (std::is_signed_v<N>) {
            h.signed_number(n);
        } else {
            h.number(n);
        }
    }
};

using ViewportId = Id;

struct IdHash {
    std::size_t operator()(Id id) const { return static_cast<std::size_t>(id.v); }
};

// Design coordinates for ids become saturating 32-bit integers, so huge or NaN inputs stay defined.
std::int32_t sat_i32(float v);

}  // namespace kzo::ui
