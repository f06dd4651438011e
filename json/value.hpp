#pragma once
// The JSON value tree shared by the reader, the writer and the record readers.
//
// Numbers keep the form they were written in: an unsigned integer, a negative integer, or a double
// (a signed value that is not negative is always held as unsigned). Objects are a vector of members
// in the order they were put, duplicates included: refusing a repeated key is a rule of each record,
// not of the syntax. Nodes read from text remember where they stood, so record errors can say where.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/error.hpp"

namespace kzo::json {

class Value;
struct Member;
using Elements = std::vector<Value>;
using Members = std::vector<Member>;

enum class Kind { Null, Bool, Number, String, Array, Object };
enum class NumberForm { Unsigned, Negative, Float };

class Value {
  public:
    Value() noexcept;
    Value(std::nullptr_t) noexcept;
    Value(bool b) noexcept;
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char8_t> &&
             !std::same_as<I, char16_t> && !std::same_as<I, char32_t> && !std::same_as<I, wchar_t>) Value(I n)
    noexcept : Value(from_integer(n)) {}
    Value(double d) noexcept;
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(Elements items);
    Value(Members members);

    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    static Value array(Elements items = {});
    static Value object(Members members = {});
    // An object with its members in ascending byte order of the key (a key that is the beginning of
    // a longer key comes first); of a key given more than once the last value stays.
    static Value sorted_object(Members members);

    Kind kind() const noexcept;
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    bool is_number() const noexcept { return kind() == Kind::Number; }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }
    std::optional<NumberForm> number_form() const noexcept;

    // Each gives the content when the value is of that kind (and number form), else null.
    const bool* if_bool() const noexcept;
    const std::uint64_t* if_u64() const noexcept;
    const std::int64_t* if_i64() const noexcept;  // negative integers only
    const double* if_double() const noexcept;
    const std::string* if_string() const noexcept;
    std::string* if_string() noexcept;
    const Elements* if_array() const noexcept;
    Elements* if_array() noexcept;
    const Members* if_object() const noexcept;
    Members* if_object() noexcept;
    // Any number as a double.
    std::optional<double> as_f64() const noexcept;

    // Objects. find gives the first member with the key.
    const Value* find(std::string_view key) const noexcept;
    Value* find(std::string_view key) noexcept;
    // Replaces the value of the first member with the key (dropping any later ones), else appends.
    // A value that is not an object becomes an empty object first.
    void set(std::string key, Value v);
    // For objects kept in byte order of the keys: replaces, or inserts at the key's place.
    void set_sorted(std::string key, Value v);
    // Puts the members in byte order of the keys; of a repeated key the last value stays.
    void sort_members();

    // Arrays. A value that is not an array becomes an empty array first.
    void push(Value v);

    // Where the node stood in the text it was read from: its first and its last byte.
    std::optional<Position> begin_at() const noexcept;
    std::optional<Position> end_at() const noexcept;
    void set_span(Position begin, Position end) noexcept;

    // Same kind and content; numbers only in the same form (a NaN equals nothing); objects member by
    // member in order. Positions do not count.
    friend bool operator==(const Value& a, const Value& b) noexcept;

  private:
    using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                              Elements, Members>;

    template <std::integral I>
    static Value from_integer(I n) noexcept {
        if constexpr (std::is_signed_v<I>) {
            if (n < 0) return from_negative(static_cast<std::int64_t>(n));
        }
        return from_unsigned(static_cast<std::uint64_t>(n));
    }
    static Value from_unsigned(std::uint64_t n) noexcept;
    static Value from_negative(std::int64_t n) noexcept;

    Data data_;
    Position begin_{};  // line 0: not read from text
    Position end_{};
};

struct Member {
    std::string key;
    Value value;
    Position key_end{};  // the key's closing quote, when read from text

    std::optional<Position> key_at() const noexcept {
        return key_end.line == 0 ? std::nullopt : std::optional<Position>(key_end);
    }
    // Key and value; positions do not count.
    friend bool operator==(const Member& a, const Member& b) noexcept {
        return a.key == b.key && a.value == b.value;
    }
};

// Special members are defined here, where Member is complete.
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

}  // namespace kzo::json
