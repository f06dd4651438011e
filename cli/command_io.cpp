/*
 * Gives console output its final form, as text with or without isolating marks, or as one JSON
 * line with sorted keys.
 */
#include "cli/command_io.hpp"

#include <ostream>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "json/writer.hpp"

namespace kzo::cli {
namespace {

// Sorted members all the way down, so every printed object has its keys in byte order.
json::Value sorted(const json::Value& v) {
    if (const json::Members* members = v.if_object()) {
        // Members are sorted from the inside out, since `sorted` runs on each value first; arrays
        // keep their order because it carries meaning.
        json::Members out;
        for (const auto& m : *members) out.push_back(json::Member{m.key, sorted(m.value), {}});
        return json::Value::sorted_object(std::move(out));
    }
    if (const json::Elements* items = v.if_array()) {
        json::Elements out;
        for (const auto& e : *items) out.push_back(sorted(e));
        return json::Value::array(std::move(out));
    }
    return v;
}

}  // namespace

std::string console_text(std::string_view text) {
    return i18n::active_language_is_right_to_left() ? std::string(text) : i18n::strip_isolates(text);
}

void print_json_line(std::ostream& out, const json::Value& value) {
    out << json::to_text(sorted(value)) << '\n' << std::flush;
    // Clears a failed write's error state, so later output to the stream is still attempted.
    out.clear();
}

}  // namespace kzo::cli
