#pragma once
// The one JSON writer: compact (no blanks at all) for lines and answers, or pretty for files.
//
// Streaming: records write themselves member by member without building a Value first. The same
// calls can build a Value instead of text (to_value of a record).
//
// Pretty form: two-space indent, one member or element per line, "key": value with one blank after
// the colon, empty arrays and objects as [] and {}, no line feed at the end.
// Strings: only '"', '\' and control characters are escaped (\b \f \n \r \t, the rest \u00xx);
// '/' and non-ASCII stay as they are; bytes that are not UTF-8 are written as U+FFFD.
// Numbers: integers in decimal, doubles as format_json_double gives them, a non-finite double as null.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/value.hpp"

namespace kzo::json {

struct WriteOptions {
    bool pretty = false;
};

class Writer {
  public:
    explicit Writer(WriteOptions options = {});
    // A writer whose calls build a Value (take_value) instead of text.
    static Writer value_builder();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the next member's key; its value follows.
    void key(std::string_view k);

    void null_value();
    void bool_value(bool b);
    void unsigned_value(std::uint64_t n);
    void signed_value(std::int64_t n);
    void double_value(double d);
    void string_value(std::string_view s);
    void value(const Value& v);

    // A value that cannot be written (a path that is not UTF-8, say) fails the whole write; the
    // first failure stays and later output no longer matters.
    void fail(Error e);
    bool failed() const { return failure_.has_value(); }
    const std::optional<Error>& failure() const { return failure_; }

    // Room for this many more bytes of text.
    void reserve(std::size_t more) { out_.reserve(out_.size() + more); }
    // A writer for a run of the elements of the array open here, on another thread: joined back in order,
    // its text continues this one exactly as if its calls had been made here. `after_elements`: elements
    // come before the run's (the ones of an earlier run not yet joined count).
    Writer fork(bool after_elements) const;
    // Appends a fork's text; its failure counts as this writer's when this one has none.
    void join(Writer&& part);

    const std::string& text() const { return out_; }
    std::string take_text() { return std::move(out_); }
    Value take_value() { return std::move(root_); }

  private:
    struct Level {
        bool object = false;
        bool has_items = false;
    };

    void before_value();
    void newline_indent();
    void write_string(std::string_view s);
    void place(Value v);  // value-building mode
    void open_container(bool object);
    void close_container(char closing);

    WriteOptions options_;
    bool build_value_ = false;
    std::string out_;
    std::vector<Level> levels_;
    // Value-building mode: open containers and the key each was opened under.
    std::vector<Value> open_;
    std::vector<std::string> open_keys_;
    std::string pending_key_;
    Value root_;
    std::optional<Error> failure_;
};

// The text of a value; members in their stored order.
std::string to_text(const Value& v, WriteOptions options = {});

}  // namespace kzo::json
