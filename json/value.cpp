/*
 * Implements the value tree on top of a variant whose active alternative decides both the kind and
 * the number form. Constructors and the from_ functions choose the alternative, the if_ accessors
 * look into it, and the mutators switch it when the value is not yet the container they need.
 * Objects are plain vectors of members, so lookup by key is a scan, and the sorted operations rely
 * on the caller keeping the order.
 */
#include "json/value.hpp"

#include <algorithm>
#include <utility>

namespace kzo::json {

Value::Value() noexcept = default;
Value::Value(std::nullptr_t) noexcept {}
Value::Value(bool b) noexcept : data_(std::in_place_type<bool>, b) {}
Value::Value(double d) noexcept : data_(std::in_place_type<double>, d) {}
Value::Value(std::string s) : data_(std::in_place_type<std::string>, std::move(s)) {}
Value::Value(std::string_view s) : data_(std::in_place_type<std::string>, s) {}
// Without this overload a string literal would pick the bool constructor, as pointer to bool is a
// built-in conversion and beats one to a string class. The pointer must not be null, and the text
// ends at its first zero byte.
Value::Value(const char* s) : data_(std::in_place_type<std::string>, s) {}
Value::Value(Elements items) : data_(std::in_place_type<Elements>, std::move(items)) {}
Value::Value(Members members) : data_(std::in_place_type<Members>, std::move(members)) {}

Value Value::from_unsigned(std::uint64_t n) noexcept {
    Value v;
    v.data_.emplace<std::uint64_t>(n);
    return v;
}

// Expects n < 0, which from_integer checks. A 5 stored here would not equal a 5 stored as
// unsigned, because equality compares the alternative first.
Value Value::from_negative(std::int64_t n) noexcept {
    Value v;
    v.data_.emplace<std::int64_t>(n);
    return v;
}

Value Value::array(Elements items) {
    return Value(std::move(items));
}
Value Value::object(Members members) {
    return Value(std::move(members));
}

Value Value::sorted_object(Members members) {
    Value v(std::move(members));
    v.sort_members();
    return v;
}

// The numbers follow the order of alternatives in Data, with 2 to 4 being the three number forms.
// Reordering Data means changing this switch and the one in number_form.
Kind Value::kind() const noexcept {
    switch (data_.index()) {
        case 0:
            return Kind::Null;
        case 1:
            return Kind::Bool;
        case 2:
        case 3:
        case 4:
            return Kind::Number;
        case 5:
            return Kind::String;
        case 6:
            return Kind::Array;
        default:
            return Kind::Object;
    }
}

std::optional<NumberForm> Value::number_form() const noexcept {
    switch (data_.index()) {
        case 2:
            return NumberForm::Unsigned;
        case 3:
            return NumberForm::Negative;
        case 4:
            return NumberForm::Float;
        default:
            return std::nullopt;
    }
}

const bool* Value::if_bool() const noexcept {
    return std::get_if<bool>(&data_);
}
const std::uint64_t* Value::if_u64() const noexcept {
    return std::get_if<std::uint64_t>(&data_);
}
const std::int64_t* Value::if_i64() const noexcept {
    return std::get_if<std::int64_t>(&data_);
}
const double* Value::if_double() const noexcept {
    return std::get_if<double>(&data_);
}
const std::string* Value::if_string() const noexcept {
    return std::get_if<std::string>(&data_);
}
std::string* Value::if_string() noexcept {
    return std::get_if<std::string>(&data_);
}
const Elements* Value::if_array() const noexcept {
    return std::get_if<Elements>(&data_);
}
Elements* Value::if_array() noexcept {
    return std::get_if<Elements>(&data_);
}
const Members* Value::if_object() const noexcept {
    return std::get_if<Members>(&data_);
}
Members* Value::if_object() noexcept {
    return std::get_if<Members>(&data_);
}

// Integers beyond 2^53 may round: 18446744073709551615 becomes 18446744073709551616.0. Strings are
// not converted, so "3" gives nullopt.
std::optional<double> Value::as_f64() const noexcept {
    if (auto u = if_u64()) return static_cast<double>(*u);
    if (auto i = if_i64()) return static_cast<double>(*i);
    if (auto d = if_double()) return *d;
    return std::nullopt;
}

// The pointer leads into the member vector, so adding or removing members can invalidate it.
const Value* Value::find(std::string_view key) const noexcept {
    const Members* members = if_object();
    if (!members) return nullptr;
    for (const Member& m : *members)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value* Value::find(std::string_view key) noexcept {
    // as_const selects the const overload; without it this function would call itself. Casting the
    // const away is valid because this object is not const here.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

void Value::set(std::string key, Value v) {
    // Whatever a non-object held is dropped.
    if (!is_object()) data_.emplace<Members>();
    Members& members = std::get<Members>(data_);
    auto first = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
    if (first == members.end()) {
        members.push_back(Member{std::move(key), std::move(v)});
        return;
    }
    first->value = std::move(v);
    // Starts after first, so the member just replaced stays. Setting a in a:1, b:2, a:3 leaves a
    // and b. The key is still intact here, as it is moved from only in the branch that returned.
    members.erase(std::remove_if(first + 1, members.end(), [&](const Member& m) { return m.key == key; }),
                  members.end());
}

// Needs members already in byte order without repeats; otherwise the binary search can miss an
// existing key and insert it a second time.
void Value::set_sorted(std::string key, Value v) {
    if (!is_object()) data_.emplace<Members>();
    Members& members = std::get<Members>(data_);
    // std::string compares as unsigned bytes, so a prefix sorts before its extensions.
    auto at = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, const std::string& k) { return m.key < k; });
    // lower_bound gives the first key not less than the wanted one, so it is either the match or
    // the place to insert before.
    if (at != members.end() && at->key == key) {
        at->value = std::move(v);
        return;
    }
    members.insert(at, Member{std::move(key), std::move(v)});
}

void Value::sort_members() {
    Members* members = if_object();
    if (!members) return;
    // Must be stable: equal keys stay in their given order, so the last one given is also the last
    // of its run.
    std::stable_sort(members->begin(), members->end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
    // Keep the last of equal keys, as repeated insertion would.
    Members kept;
    kept.reserve(members->size());
    // Equal keys are now neighbours, so comparing with the last kept member is enough. From a:2,
    // b:1, b:3 the result is a:2, b:3.
    for (Member& m : *members) {
        if (!kept.empty() && kept.back().key == m.key)
            kept.back() = std::move(m);
        else
            kept.push_back(std::move(m));
    }
    *members = std::move(kept);
}

void Value::push(Value v) {
    if (!is_array()) data_.emplace<Elements>();
    std::get<Elements>(data_).push_back(std::move(v));
}

std::optional<Position> Value::begin_at() const noexcept {
    return begin_.line == 0 ? std::nullopt : std::optional<Position>(begin_);
}

std::optional<Position> Value::end_at() const noexcept {
    return end_.line == 0 ? std::nullopt : std::optional<Position>(end_);
}

void Value::set_span(Position begin, Position end) noexcept {
    begin_ = begin;
    end_ = end;
}

// Nested arrays and objects come back to this operator through their elements and members, so the
// recursion goes as deep as the nesting.
bool operator==(const Value& a, const Value& b) noexcept {
    // variant's == compares the index first, then the content with the alternative's own ==, which
    // is what we want: forms differ means unequal, and double == makes a NaN equal nothing.
    return a.data_ == b.data_;
}

}  // namespace kzo::json
