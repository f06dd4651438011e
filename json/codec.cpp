/*
 * Builds the errors that JSON readers report, converts filesystem paths, and collects the names of
 * skipped members. The error builders share one way of describing the value found and one way of
 * choosing its position, so messages stay uniform across codecs. Skipped names go to a per-thread
 * chain of scopes, where the innermost live scope receives them.
 */
#include "json/codec.hpp"

#include <algorithm>

#include "json/number_text.hpp"
#include "platform/text/text.hpp"

namespace kzo::json {

std::string found_text(const Value& v) {
    switch (v.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return *v.if_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            // Unsigned is tried first, then signed, so 7 and -7 both read as integers; only a
            // number that fits neither is described as floating point.
            if (auto u = v.if_u64()) return "integer `" + std::to_string(*u) + "`";
            if (auto i = v.if_i64()) return "integer `" + std::to_string(*i) + "`";
            return "floating point `" + format_json_double(*v.if_double()) + "`";
        case Kind::String:
            return "string " + platform::debug_quoted(*v.if_string());
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    return {};
}

// A container is reported where it begins, one column back but never below 0: a start at column 5
// gives 4. Any other value is reported at its end.
std::optional<Position> error_position(const Value& v) {
    if (v.is_array() || v.is_object()) {
        auto at = v.begin_at();
        if (at && at->column > 0) --at->column;
        return at;
    }
    return v.end_at();
}

// The first key given stays, so as an error passes outward through nested objects the innermost
// key wins. Errors whose reason already names a field, such as a missing one, are left alone.
Error under_key(Error error, std::string_view key, const ReadOptions& options) {
    if (options.names_keys && error.key.empty() && error.reason.field.empty()) error.key = key;
    return error;
}

Error invalid_type(const Value& found, std::string_view expected) {
    return Error::because(
        {.kind = ErrorKind::InvalidType, .found = found_text(found), .expected = std::string(expected)},
        error_position(found));
}

Error invalid_value(const Value& found, std::string_view expected) {
    return Error::because(
        {.kind = ErrorKind::InvalidValue, .found = found_text(found), .expected = std::string(expected)},
        error_position(found));
}

Error invalid_length(std::size_t length, std::string_view expected, std::optional<Position> at) {
    return Error::because(
        {.kind = ErrorKind::InvalidLength, .length = length, .expected = std::string(expected)}, at);
}

Error missing_field(std::string_view key, std::optional<Position> at) {
    return Error::because({.kind = ErrorKind::MissingField, .field = std::string(key)}, at);
}

Error duplicate_field(std::string_view key, std::optional<Position> at) {
    return Error::because({.kind = ErrorKind::DuplicateField, .field = std::string(key)}, at);
}

// The wording depends on the number of names: two give "expected `a` or `b`", three give "expected
// one of `a`, `b`, `c`".
Error unknown_variant(std::string_view variant, std::span<const std::string_view> names,
                      std::optional<Position> at) {
    std::string message = "unknown variant `" + std::string(variant) + "`, ";
    if (names.empty()) {
        message += "there are no variants";
    } else if (names.size() == 1) {
        message += "expected `" + std::string(names[0]) + "`";
    } else if (names.size() == 2) {
        message += "expected `" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    } else {
        message += "expected one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) message += ", ";
            message += "`" + std::string(names[i]) + "`";
        }
    }
    return Error{std::move(message), at};
}

// The value must be an array with more than `used` elements, as items[used] is accessed unchecked.
// With three elements and two used, the error either points at the start of the third or reports
// length 3 at the array's end.
Error extra_elements(const Value& array, std::size_t used, const ReadOptions& options) {
    const Elements& items = *array.if_array();
    if (options.extra_elements == ExtraElements::TrailingCharacters)
        return Error::because({.kind = ErrorKind::TrailingCharacters}, items[used].begin_at());
    return invalid_length(items.size(), "fewer elements in array", array.end_at());
}

std::expected<std::filesystem::path, Error> Codec<std::filesystem::path>::read(const Value& v,
                                                                               const ReadOptions&) {
    if (auto s = v.if_string()) return std::filesystem::path(*s);
    return std::unexpected(invalid_type(v, kExpected));
}

// JSON text is UTF-8 while a native path may hold arbitrary bytes, so the bytes are checked before
// being written as a string.
void Codec<std::filesystem::path>::write(const std::filesystem::path& p, Writer& w) {
    if (!platform::is_valid_utf8(p.native())) {
        w.fail(Error{"path contains invalid UTF-8 characters", std::nullopt});
        w.null_value();  // keeps the output well-formed; the failure decides
        return;
    }
    w.string_value(p.native());
}

namespace detail {

std::string tuple_expected(std::size_t size) {
    return "a tuple of size " + std::to_string(size);
}

}  // namespace detail

namespace {
// Per thread: the innermost SkippedMembers scope of the read running on this thread.
thread_local SkippedMembers* t_skipped = nullptr;
}  // namespace

// Remembers the scope that was current and takes its place, so scopes nest on one thread.
SkippedMembers::SkippedMembers() : outer_(t_skipped) {
    t_skipped = this;
}

// Restoring the outer scope is right only if scopes end in reverse order of creation, on the
// thread that created them.
SkippedMembers::~SkippedMembers() {
    t_skipped = outer_;
}

// Does nothing when no scope is active. The duplicate check comes before the limit, so repeating a
// stored name never sets more_, even when the list is full; only a new name beyond kMostNames
// does.
void SkippedMembers::note(std::string_view key) {
    SkippedMembers* s = t_skipped;
    if (!s || std::find(s->names_.begin(), s->names_.end(), key) != s->names_.end()) return;
    if (s->names_.size() < kMostNames)
        s->names_.emplace_back(key);
    else
        s->more_ = true;
}

}  // namespace kzo::json
