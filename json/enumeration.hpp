#pragma once
// Enumerations described as a table of names.
//
//   template <>
//   struct kzo::json::Enumeration<Mode> {
//       static constexpr std::string_view name = "Mode";
//       static constexpr auto variants = std::to_array<json::Variant<Mode>>({
//           {"Fast", Mode::Fast},
//           {"Safe", Mode::Safe},
//       });
//   };
//
// A variant without data is its name as a string, or an object whose only member has the name as
// key and null as value; names are case-sensitive. It is written as the name. A type whose
// variants carry data gets a Codec of its own built on read_variant_tag: the data is the value of
// the object's one member.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "json/codec.hpp"

namespace kzo::json {

template <class E>
struct Variant {
    std::string_view name;
    E value;
};

template <class E>
struct Enumeration;

template <class E>
concept DescribedEnum = requires {
    { Enumeration<E>::name } -> std::convertible_to<std::string_view>;
    Enumeration<E>::variants;
};

struct VariantTag {
    std::string_view name;
    const Value* data = nullptr;  // the member's value in the object form; none for a bare name
    std::optional<Position> name_at;
};

// A bare string, or an object of exactly one member. Other objects fail "invalid value: map,
// expected map with a single key"; other kinds "invalid type: <found>, expected string or map".
std::expected<VariantTag, Error> read_variant_tag(const Value& v);

template <DescribedEnum E>
struct Codec<E> {
    static constexpr auto kNames = [] {
        std::array<std::string_view, std::size(Enumeration<E>::variants)> names{};
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = Enumeration<E>::variants[i].name;
        return names;
    }();

    static std::expected<E, Error> read(const Value& v, const ReadOptions&) {
        auto tag = read_variant_tag(v);
        if (!tag) return std::unexpected(std::move(tag.error()));
        for (const Variant<E>& variant : Enumeration<E>::variants) {
            if (variant.name != tag->name) continue;
            if (tag->data && !tag->data->is_null()) return std::unexpected(invalid_type(*tag->data, "unit"));
            return variant.value;
        }
        return std::unexpected(unknown_variant(tag->name, kNames, tag->name_at));
    }

    static void write(E value, Writer& w) {
        for (const Variant<E>& variant : Enumeration<E>::variants) {
            if (variant.value == value) return w.string_value(variant.name);
        }
        w.fail(Error{"no variant of enum " + std::string(Enumeration<E>::name) + " has this value",
                     std::nullopt});
        w.null_value();
    }
};

}  // namespace kzo::json
