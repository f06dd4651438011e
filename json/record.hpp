#pragma once
// Records described once: the description gives both the reader and the writer.
//
//   template <>
//   struct kzo::json::Record<Cookie> {
//       static constexpr std::string_view name = "Cookie";  // errors say "struct Cookie"
//       static constexpr auto fields = std::to_array<json::Field<Cookie>>({
//           json::field<&Cookie::name>("name").required(),
//           json::field<&Cookie::host_only>("host_only").alias("hostOnly"),
//           json::field<&Cookie::expires>("expires").omit(json::Omit::WhenAbsent),
//       });
//       static constexpr bool allow_array = true;  // may be left out; true by default
//   };
//
// Reading from an object: keys are matched exactly (the key or one of its aliases); a key the record
// does not know is skipped whatever its value; a known key given twice, under any of its spellings,
// fails "duplicate field `key`" at the second key; a required key that is missing fails "missing
// field `key`" at the closing brace; every other missing key keeps the member's value in a
// default-constructed record, which is therefore the default.
// Reading from an array (unless the record forbids it): the fields in declaration order; a short
// array leaves the rest at their defaults, unless one of them is required ("invalid length N,
// expected struct Name with M elements"); a longer one fails as ReadOptions says.
// Anything else fails "invalid type: <found>, expected struct Name".
// Writing: an object with the keys in declaration order, each left out by its omit rule.
//
// flatten<&Outer::inner>() puts every field of a described record at the outer record's level,
// sharing its duplicate and missing-field checks; a record with a flattened field has no array form.
// A member may use a codec of its own: field<&S::member, MyCodec>("key").

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.hpp"
#include "json/error.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace kzo::json {

// When the writer leaves a member out.
enum class Omit {
    Never,       // always written (an absent optional as null)
    WhenAbsent,  // an optional without a value
    WhenEmpty,   // a string or container that is empty
    WhenFalse,   // a bool that is false
    Always,      // read, never written
};

template <class T>
struct Record;

template <class T>
concept Described = requires {
    { Record<T>::name } -> std::convertible_to<std::string_view>;
    Record<T>::fields;
};

namespace detail {

template <class P>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
    using Owner = C;
    using Type = M;
};
template <auto P>
using OwnerOf = typename MemberOf<decltype(P)>::Owner;
template <auto P>
using TypeOf = typename MemberOf<decltype(P)>::Type;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
constexpr bool omit_fits(Omit rule) {
    switch (rule) {
        case Omit::Never:
        case Omit::Always:
            return true;
        case Omit::WhenAbsent:
            return IsOptional<M>::value;
        case Omit::WhenEmpty:
            return requires(const M& m) {
                m.empty();
            };
        case Omit::WhenFalse:
            return std::is_same_v<M, bool>;
    }
    return false;
}

using Seen = std::vector<bool>;

template <class T>
std::expected<bool, Error> read_member(T& out, const Member& m, Seen& seen, std::size_t base,
                                       const ReadOptions& options);
template <class T>
std::optional<Error> find_missing(const Seen& seen, std::size_t base, std::optional<Position> at);
template <class T>
void write_fields(const T& in, Writer& w);

}  // namespace detail

template <class T>
struct Field {
    static constexpr std::size_t kMaxAliases = 3;

    std::string_view key;
    std::array<std::string_view, kMaxAliases> aliases{};
    std::size_t alias_count = 0;
    bool is_required = false;
    // A lenient key is read when its value fits and otherwise passed over, as a key the record does not know.
    bool is_lenient = false;
    Omit omit_rule = Omit::Never;
    // A flattened entry stands for `width` fields of a nested record.
    bool flattened = false;
    std::size_t width = 1;

    bool (*fits)(Omit) = nullptr;
    std::expected<void, Error> (*read)(T&, const Value&, const ReadOptions&) = nullptr;
    void (*write)(const T&, Writer&) = nullptr;
    bool (*omitted)(const T&, Omit) = nullptr;
    std::expected<bool, Error> (*read_flat)(T&, const Member&, detail::Seen&, std::size_t,
                                            const ReadOptions&) = nullptr;
    std::optional<Error> (*missing_flat)(const detail::Seen&, std::size_t, std::optional<Position>) = nullptr;
    std::optional<std::size_t> (*index_flat)(std::string_view) = nullptr;

    // Another spelling that reads into the same member.
    consteval Field alias(std::string_view other) const {
        if (flattened || alias_count == kMaxAliases)
            throw "a flattened entry has no key; at most three aliases";
        Field f = *this;
        f.aliases[f.alias_count++] = other;
        return f;
    }
    consteval Field required() const {
        if (flattened) throw "a flattened entry is never required itself";
        Field f = *this;
        f.is_required = true;
        return f;
    }
    consteval Field lenient() const {
        if (flattened || is_required) throw "a flattened or required entry is never lenient";
        Field f = *this;
        f.is_lenient = true;
        return f;
    }
    consteval Field omit(Omit rule) const {
        if (flattened || !fits(rule)) throw "this omit rule does not fit the member's type";
        Field f = *this;
        f.omit_rule = rule;
        return f;
    }
    consteval Field read_only() const { return omit(Omit::Always); }

    constexpr bool matches(std::string_view k) const {
        if (k == key) return true;
        for (std::size_t i = 0; i < alias_count; ++i)
            if (k == aliases[i]) return true;
        return false;
    }
};

// The number of fields a record reads, flattened ones counted one by one.
template <Described T>
constexpr std::size_t field_count() {
    std::size_t n = 0;
    for (const Field<T>& f : Record<T>::fields) n += f.width;
    return n;
}

template <Described T>
constexpr bool has_array_form() {
    for (const Field<T>& f : Record<T>::fields)
        if (f.flattened) return false;
    if constexpr (requires { Record<T>::allow_array; })
        return Record<T>::allow_array;
    else
        return true;
}

// The place of a key (or alias) among the record's fields, flattened ones counted in place.
template <Described T>
constexpr std::optional<std::size_t> field_index(std::string_view key) {
    std::size_t index = 0;
    for (const Field<T>& f : Record<T>::fields) {
        if (f.flattened) {
            if (auto inner = f.index_flat(key)) return index + *inner;
        } else if (f.matches(key)) {
            return index;
        }
        index += f.width;
    }
    return std::nullopt;
}

namespace detail {

template <auto P, class C>
std::expected<void, Error> read_leaf(OwnerOf<P>& out, const Value& v, const ReadOptions& options) {
    auto r = C::read(v, options);
    if (!r) return std::unexpected(std::move(r.error()));
    out.*P = std::move(*r);
    return {};
}

template <auto P, class C>
void write_leaf(const OwnerOf<P>& in, Writer& w) {
    C::write(in.*P, w);
}

template <auto P>
bool leaf_omitted(const OwnerOf<P>& in, Omit rule) {
    using M = TypeOf<P>;
    const M& v = in.*P;
    switch (rule) {
        case Omit::Never:
            return false;
        case Omit::Always:
            return true;
        case Omit::WhenAbsent:
            if constexpr (IsOptional<M>::value) return !v.has_value();
            return false;
        case Omit::WhenEmpty:
            if constexpr (requires { v.empty(); }) return v.empty();
            return false;
        case Omit::WhenFalse:
            if constexpr (std::is_same_v<M, bool>) return !v;
            return false;
    }
    return false;
}

template <auto P>
std::expected<bool, Error> read_flat(OwnerOf<P>& out, const Member& m, Seen& seen, std::size_t base,
                                     const ReadOptions& options) {
    return read_member<TypeOf<P>>(out.*P, m, seen, base, options);
}

template <auto P>
std::optional<Error> missing_flat(const Seen& seen, std::size_t base, std::optional<Position> at) {
    return find_missing<TypeOf<P>>(seen, base, at);
}

template <auto P>
void write_flat(const OwnerOf<P>& in, Writer& w) {
    write_fields(in.*P, w);
}

}  // namespace detail

// A member read and written under `key`, by Codec of its type unless another codec is named.
template <auto P, class C = Codec<detail::TypeOf<P>>>
consteval Field<detail::OwnerOf<P>> field(std::string_view key) {
    Field<detail::OwnerOf<P>> f;
    f.key = key;
    f.fits = &detail::omit_fits<detail::TypeOf<P>>;
    f.read = &detail::read_leaf<P, C>;
    f.write = &detail::write_leaf<P, C>;
    f.omitted = &detail::leaf_omitted<P>;
    return f;
}

// Every field of the described record in member P, at this record's level.
template <auto P>
consteval Field<detail::OwnerOf<P>> flatten() {
    static_assert(Described<detail::TypeOf<P>>, "only a described record can be flattened");
    Field<detail::OwnerOf<P>> f;
    f.flattened = true;
    f.width = field_count<detail::TypeOf<P>>();
    f.fits = &detail::omit_fits<detail::TypeOf<P>>;
    f.read_flat = &detail::read_flat<P>;
    f.missing_flat = &detail::missing_flat<P>;
    f.index_flat = &field_index<detail::TypeOf<P>>;
    f.write = &detail::write_flat<P>;
    return f;
}

namespace detail {

template <class T>
std::expected<bool, Error> read_member(T& out, const Member& m, Seen& seen, std::size_t base,
                                       const ReadOptions& options) {
    std::size_t index = base;
    for (const Field<T>& f : Record<T>::fields) {
        if (f.flattened) {
            auto r = f.read_flat(out, m, seen, index, options);
            if (!r || *r) return r;
        } else if (f.matches(m.key)) {
            if (f.is_lenient) {
                // The first value that fits is kept; the others are ignored like unknown keys.
                if (!seen[index] && f.read(out, m.value, options)) seen[index] = true;
                return true;
            }
            if (seen[index]) return std::unexpected(duplicate_field(f.key, m.key_at()));
            seen[index] = true;
            if (auto r = f.read(out, m.value, options); !r)
                return std::unexpected(under_key(std::move(r.error()), f.key, options));
            return true;
        }
        index += f.width;
    }
    return false;
}

template <class T>
std::optional<Error> find_missing(const Seen& seen, std::size_t base, std::optional<Position> at) {
    std::size_t index = base;
    for (const Field<T>& f : Record<T>::fields) {
        if (f.flattened) {
            if (auto e = f.missing_flat(seen, index, at)) return e;
        } else if (f.is_required && !seen[index]) {
            return missing_field(f.key, at);
        }
        index += f.width;
    }
    return std::nullopt;
}

template <class T>
void write_fields(const T& in, Writer& w) {
    for (const Field<T>& f : Record<T>::fields) {
        if (f.flattened) {
            f.write(in, w);
        } else if (!f.omitted(in, f.omit_rule)) {
            w.key(f.key);
            f.write(in, w);
        }
    }
}

template <class T>
std::expected<T, Error> read_record(const Value& v, const ReadOptions& options) {
    if (const Members* members = v.if_object()) {
        T out{};
        Seen seen(field_count<T>(), false);
        for (const Member& m : *members) {
            auto r = read_member(out, m, seen, 0, options);
            if (!r) return std::unexpected(std::move(r.error()));
            if (!*r) SkippedMembers::note(m.key);
        }
        if (auto e = find_missing<T>(seen, 0, v.end_at())) return std::unexpected(std::move(*e));
        return out;
    }
    const Elements* items = v.if_array();
    if (!items || !has_array_form<T>())
        return std::unexpected(invalid_type(v, "struct " + std::string(Record<T>::name)));
    T out{};
    const auto& fields = Record<T>::fields;
    std::size_t i = 0;
    for (const Field<T>& f : fields) {
        if (i == items->size()) {
            if (f.is_required)
                return std::unexpected(invalid_length(items->size(),
                                                      "struct " + std::string(Record<T>::name) + " with " +
                                                          std::to_string(fields.size()) + " elements",
                                                      v.end_at()));
            continue;
        }
        if (auto r = f.read(out, (*items)[i], options); !r)
            return std::unexpected(under_key(std::move(r.error()), f.key, options));
        ++i;
    }
    if (items->size() > fields.size()) return std::unexpected(extra_elements(v, fields.size(), options));
    return out;
}

}  // namespace detail

template <Described T>
struct Codec<T> {
    static std::expected<T, Error> read(const Value& v, const ReadOptions& options) {
        return detail::read_record<T>(v, options);
    }
    static void write(const T& in, Writer& w) {
        w.begin_object();
        detail::write_fields(in, w);
        w.end_object();
    }
};

// The members of a described record without the surrounding braces, for a writer that puts members
// of its own beside them.
template <Described T>
void write_members(const T& in, Writer& w) {
    detail::write_fields(in, w);
}

}  // namespace kzo::json
