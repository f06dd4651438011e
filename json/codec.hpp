#pragma once
// How C++ types are read from JSON values and written: one Codec<T> per type, and the error texts
// every reader shares.
//
// Codec<T> has
//   static std::expected<T, Error> read(const Value& v, const ReadOptions& options);
//   static void write(const T& value, Writer& w);
// Provided here: bool, the integer types, double, std::string, std::filesystem::path,
// std::optional<T>, std::vector<T>, std::pair and std::tuple (as fixed-length arrays), and Value
// itself. Described
// records (record.hpp) and enumerations (enumeration.hpp) get theirs from their description; any
// other type may specialise Codec itself.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace kzo::json {

// What a record or tuple given as an array with too many elements fails with.
enum class ExtraElements {
    InvalidLength,       // "invalid length N, expected fewer elements in array" (values)
    TrailingCharacters,  // "trailing characters" at the first extra element, as a reader of JSON
                         // text that stops after the last field reports it
};

struct ReadOptions {
    ExtraElements extra_elements = ExtraElements::InvalidLength;
    // A refused value's error names the innermost key it was read under (`Error::key`).
    bool names_keys = false;
};

// --- Error texts -------------------------------------------------------------------------------

// A value as errors name it: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"text\"" (escaped as a quoted literal), "sequence", "map".
std::string found_text(const Value& v);

// Where an error about a node points: a scalar's last byte; for an array or object the byte before
// its opening bracket (a reader of text has not consumed the bracket when it sees the wrong kind).
std::optional<Position> error_position(const Value& v);

Error invalid_type(const Value& found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, std::optional<Position> at);
Error missing_field(std::string_view key, std::optional<Position> at);
Error duplicate_field(std::string_view key, std::optional<Position> at);
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`" / "there are no variants".
Error unknown_variant(std::string_view variant, std::span<const std::string_view> names,
                      std::optional<Position> at);
// A member's refused value named after its key when the options ask for it, unless a deeper key or the
// reason itself names one.
Error under_key(Error error, std::string_view key, const ReadOptions& options);
// An array with more elements than were wanted (`used`), by the options' rule.
Error extra_elements(const Value& array, std::size_t used, const ReadOptions& options);

// While one lives on a thread, the record readers on that thread name to it each member they skip as
// unknown: a caller that will write the record back learns what the rewrite would leave out.
class SkippedMembers {
  public:
    // At most this many distinct names are kept; `more` tells of the rest.
    static constexpr std::size_t kMostNames = 16;

    SkippedMembers();
    ~SkippedMembers();
    SkippedMembers(const SkippedMembers&) = delete;
    SkippedMembers& operator=(const SkippedMembers&) = delete;

    const std::vector<std::string>& names() const { return names_; }
    bool more() const { return more_; }
    // The readers' hook; nothing happens without a collector on the thread.
    static void note(std::string_view key);

  private:
    SkippedMembers* outer_;
    std::vector<std::string> names_;
    bool more_ = false;
};

template <class T>
struct Codec;

// --- Scalars -------------------------------------------------------------------------------------

template <>
struct Codec<bool> {
    static constexpr std::string_view kExpected = "a boolean";
    static std::expected<bool, Error> read(const Value& v, const ReadOptions&) {
        if (auto b = v.if_bool()) return *b;
        return std::unexpected(invalid_type(v, kExpected));
    }
    static void write(bool b, Writer& w) { w.bool_value(b); }
};

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

template <class T>
concept Integer =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && sizeof(T) <= 8;

}  // namespace detail

// Only JSON integers, within the type's range: a double fails even when it is whole.
template <detail::Integer I>
struct Codec<I> {
    static constexpr std::string_view kExpected = detail::integer_name<I>();
    static std::expected<I, Error> read(const Value& v, const ReadOptions&) {
        if (auto u = v.if_u64()) {
            if (*u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(*u);
            return std::unexpected(invalid_value(v, kExpected));
        }
        if (auto i = v.if_i64()) {
            if constexpr (std::is_signed_v<I>) {
                if (*i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(*i);
            }
            return std::unexpected(invalid_value(v, kExpected));
        }
        return std::unexpected(invalid_type(v, kExpected));
    }
    static void write(I n, Writer& w) {
        if constexpr (std::is_signed_v<I>) {
            if (n < 0) return w.signed_value(n);
        }
        w.unsigned_value(static_cast<std::uint64_t>(n));
    }
};

// Any JSON number.
template <>
struct Codec<double> {
    static constexpr std::string_view kExpected = "f64";
    static std::expected<double, Error> read(const Value& v, const ReadOptions&) {
        if (auto d = v.as_f64()) return *d;
        return std::unexpected(invalid_type(v, kExpected));
    }
    static void write(double d, Writer& w) { w.double_value(d); }
};

template <>
struct Codec<std::string> {
    static constexpr std::string_view kExpected = "a string";
    static std::expected<std::string, Error> read(const Value& v, const ReadOptions&) {
        if (auto s = v.if_string()) return *s;
        return std::unexpected(invalid_type(v, kExpected));
    }
    static void write(const std::string& s, Writer& w) { w.string_value(s); }
};

// Any JSON value, kept as it is (a member whose content the record does not look into). Writing
// it into a value builder gives a copy without places, as values built in memory are.
template <>
struct Codec<Value> {
    static std::expected<Value, Error> read(const Value& v, const ReadOptions&) { return v; }
    static void write(const Value& v, Writer& w) { w.value(v); }
};

// A path is its text; one that is not UTF-8 cannot be written.
template <>
struct Codec<std::filesystem::path> {
    static constexpr std::string_view kExpected = "path string";
    static std::expected<std::filesystem::path, Error> read(const Value& v, const ReadOptions&);
    static void write(const std::filesystem::path& p, Writer& w);
};

// --- Containers ----------------------------------------------------------------------------------

// Null is absent; anything else is read as T.
template <class T>
struct Codec<std::optional<T>> {
    static std::expected<std::optional<T>, Error> read(const Value& v, const ReadOptions& options) {
        if (v.is_null()) return std::optional<T>();
        auto r = Codec<T>::read(v, options);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::optional<T>(std::move(*r));
    }
    static void write(const std::optional<T>& o, Writer& w) {
        if (o)
            Codec<T>::write(*o, w);
        else
            w.null_value();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::string_view kExpected = "a sequence";
    static std::expected<std::vector<T>, Error> read(const Value& v, const ReadOptions& options) {
        const Elements* items = v.if_array();
        if (!items) return std::unexpected(invalid_type(v, kExpected));
        std::vector<T> out;
        out.reserve(items->size());
        for (const Value& item : *items) {
            auto r = Codec<T>::read(item, options);
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return out;
    }
    static void write(const std::vector<T>& items, Writer& w) {
        w.begin_array();
        for (const T& item : items) Codec<T>::write(item, w);
        w.end_array();
    }
};

namespace detail {

std::string tuple_expected(std::size_t size);

template <class Tuple, std::size_t... I>
std::expected<Tuple, Error> read_tuple(const Value& v, const ReadOptions& options,
                                       std::index_sequence<I...>) {
    constexpr std::size_t kSize = sizeof...(I);
    const Elements* items = v.if_array();
    if (!items) return std::unexpected(invalid_type(v, tuple_expected(kSize)));
    if (items->size() < kSize)
        return std::unexpected(invalid_length(items->size(), tuple_expected(kSize), v.end_at()));
    Tuple out;
    std::optional<Error> failure;
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        if (failure) return;
        auto r = Codec<std::tuple_element_t<K, Tuple>>::read((*items)[K], options);
        if (r)
            std::get<K>(out) = std::move(*r);
        else
            failure = std::move(r.error());
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
    if (failure) return std::unexpected(std::move(*failure));
    if (items->size() > kSize) return std::unexpected(extra_elements(v, kSize, options));
    return out;
}

}  // namespace detail

// Fixed-length arrays such as [name, on].
template <class... T>
struct Codec<std::tuple<T...>> {
    static std::expected<std::tuple<T...>, Error> read(const Value& v, const ReadOptions& options) {
        return detail::read_tuple<std::tuple<T...>>(v, options, std::index_sequence_for<T...>{});
    }
    static void write(const std::tuple<T...>& t, Writer& w) {
        w.begin_array();
        std::apply([&](const auto&... item) { (Codec<std::decay_t<decltype(item)>>::write(item, w), ...); },
                   t);
        w.end_array();
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static std::expected<std::pair<A, B>, Error> read(const Value& v, const ReadOptions& options) {
        return detail::read_tuple<std::pair<A, B>>(v, options, std::index_sequence<0, 1>{});
    }
    static void write(const std::pair<A, B>& p, Writer& w) {
        w.begin_array();
        Codec<A>::write(p.first, w);
        Codec<B>::write(p.second, w);
        w.end_array();
    }
};

// --- Entry points --------------------------------------------------------------------------------

template <class T>
std::expected<T, Error> read(const Value& v, const ReadOptions& options = {}) {
    return Codec<T>::read(v, options);
}

// Parse, then read; errors carry the place in the text.
template <class T>
std::expected<T, Error> read_text(std::string_view text, const ParseOptions& parse_options = {},
                                  const ReadOptions& options = {}) {
    auto v = parse(text, parse_options);
    if (!v) return std::unexpected(std::move(v.error()));
    return Codec<T>::read(*v, options);
}

template <class T>
void write(const T& in, Writer& w) {
    Codec<T>::write(in, w);
}

template <class T>
std::expected<std::string, Error> write_text(const T& in, WriteOptions options = {}) {
    Writer w(options);
    Codec<T>::write(in, w);
    if (w.failed()) return std::unexpected(*w.failure());
    return w.take_text();
}

template <class T>
std::expected<Value, Error> to_value(const T& in) {
    Writer w = Writer::value_builder();
    Codec<T>::write(in, w);
    if (w.failed()) return std::unexpected(*w.failure());
    return w.take_value();
}

}  // namespace kzo::json
