/*
 * Turns begin, key, value and end calls into JSON text, or into a Value tree when build_value_ is
 * set. Text mode keeps one Level per open container, whose has_items flag decides on commas and
 * line breaks; tree mode keeps unfinished containers on open_ and files finished values through
 * place(). Calls must nest properly, with a key before each object member, because the stacks are
 * read without a check.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "json/number_text.hpp"
#include "platform/text/text.hpp"

namespace kzo::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

Writer::Writer(WriteOptions options) : options_(options) {
    out_.reserve(128);
}

Writer Writer::value_builder() {
    Writer w;
    w.build_value_ = true;
    return w;
}

// The depth is the number of levels open now, so callers push or pop first: two blanks inside one
// container, none after its pop.
void Writer::newline_indent() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.object) return;  // key() already separated the member
    if (level.has_items) out_ += ',';
    level.has_items = true;
    if (options_.pretty) newline_indent();
}

// Files a finished value as the root, in the innermost array, or in the innermost object under
// pending_key_. Members are appended without a search for an equal key, so duplicates stay.
void Writer::place(Value v) {
    if (open_.empty()) {
        root_ = std::move(v);
    } else if (open_.back().is_array()) {
        open_.back().push(std::move(v));
    } else {
        open_.back().if_object()->push_back(Member{std::move(pending_key_), std::move(v)});
        pending_key_.clear();
    }
}

void Writer::open_container(bool object) {
    if (build_value_) {
        open_.push_back(object ? Value::object() : Value::array());
        // Parks the container's own key, because its members' keys will overwrite pending_key_.
        open_keys_.push_back(std::move(pending_key_));
        pending_key_.clear();
        return;
    }
    before_value();
    out_ += object ? '{' : '[';
    levels_.push_back(Level{object, false});
}

void Writer::close_container(char closing) {
    if (build_value_) {
        Value done = std::move(open_.back());
        open_.pop_back();
        // The key must be back before place() files the container in its parent. For {"a":[1]},
        // "a" is parked when the array begins and returns here when it ends.
        pending_key_ = std::move(open_keys_.back());
        open_keys_.pop_back();
        place(std::move(done));
        return;
    }
    bool had_items = levels_.back().has_items;
    levels_.pop_back();
    // Comes after the pop, so the bracket lines up with the line that opened it; an empty
    // container stays on one line.
    if (options_.pretty && had_items) newline_indent();
    out_ += closing;
}

void Writer::begin_object() {
    open_container(true);
}
void Writer::begin_array() {
    open_container(false);
}
void Writer::end_object() {
    close_container('}');
}
void Writer::end_array() {
    close_container(']');
}

void Writer::key(std::string_view k) {
    if (build_value_) {
        pending_key_.assign(k);
        return;
    }
    // Needs an open object. The comma is written here and before_value() skips objects, so a
    // member gets one separator.
    Level& level = levels_.back();
    if (level.has_items) out_ += ',';
    level.has_items = true;
    if (options_.pretty) newline_indent();
    write_string(k);
    out_ += options_.pretty ? ": " : ":";
}

void Writer::null_value() {
    if (build_value_) return place(Value());
    before_value();
    out_ += "null";
}

void Writer::bool_value(bool b) {
    if (build_value_) return place(Value(b));
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::unsigned_value(std::uint64_t n) {
    if (build_value_) return place(Value(n));
    before_value();
    // The longest 64-bit number, signed or not, takes 20 characters, so to_chars can't run out of
    // room.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    out_.append(buf, end);
}

void Writer::signed_value(std::int64_t n) {
    if (build_value_) return place(Value(n));
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    out_.append(buf, end);
}

void Writer::double_value(double d) {
    // Tested before the mode, so NaN and infinity become null in a built Value too.
    if (!std::isfinite(d)) return null_value();
    if (build_value_) return place(Value(d));
    before_value();
    out_ += format_json_double(d);
}

void Writer::string_value(std::string_view s) {
    if (build_value_) return place(Value(s));
    before_value();
    write_string(s);
}

void Writer::write_string(std::string_view s) {
    out_ += '"';
    // Start of the bytes not yet copied. For a, line feed, b: "a" is flushed at i = 1, the escape
    // is written, run becomes 2, and the last flush adds "b".
    std::size_t run = 0;
    auto flush = [&](std::size_t upto) { out_.append(s.substr(run, upto - run)); };
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t len = platform::utf8_sequence_length(s, i);
            // Just this one byte is replaced, and the scan resumes at the next.
            if (len == 0) {
                flush(i);
                out_ += "\xEF\xBF\xBD";
                run = ++i;
            } else {
                i += len;
            }
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                break;
        }
        if (escape || c < 0x20) {
            flush(i);
            if (escape) {
                out_ += escape;
            } else {
                out_ += "\\u00";
                out_ += kHex[c >> 4];
                out_ += kHex[c & 0xF];
            }
            run = i + 1;
        }
        ++i;
    }
    flush(s.size());
    out_ += '"';
}

void Writer::value(const Value& v) {
    switch (v.kind()) {
        case Kind::Null:
            return null_value();
        case Kind::Bool:
            return bool_value(*v.if_bool());
        case Kind::Number:
            // Integer forms are asked first, since a double can't hold every integer above 2^53.
            if (auto u = v.if_u64()) return unsigned_value(*u);
            if (auto i = v.if_i64()) return signed_value(*i);
            return double_value(*v.if_double());
        case Kind::String:
            return string_value(*v.if_string());
        case Kind::Array:
            begin_array();
            for (const Value& item : *v.if_array()) value(item);
            return end_array();
        case Kind::Object:
            begin_object();
            for (const Member& m : *v.if_object()) {
                key(m.key);
                value(m.value);
            }
            return end_object();
    }
}

// Copies the options and open levels but no text. After a run that wrote [1,2 the next is forked
// with after_elements true and starts with its comma: ,3.
Writer Writer::fork(bool after_elements) const {
    Writer part(options_);
    part.levels_ = levels_;
    if (!part.levels_.empty() && after_elements) part.levels_.back().has_items = true;
    return part;
}

void Writer::join(Writer&& part) {
    out_ += part.out_;
    // The next comma and the closing line break depend on this flag.
    if (!levels_.empty() && !part.levels_.empty() && part.levels_.back().has_items)
        levels_.back().has_items = true;
    if (part.failure_) fail(std::move(*part.failure_));
}

void Writer::fail(Error e) {
    if (!failure_) failure_ = std::move(e);
}

std::string to_text(const Value& v, WriteOptions options) {
    Writer w(options);
    w.value(v);
    return w.take_text();
}

}  // namespace kzo::json
