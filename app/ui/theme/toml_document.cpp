/*
 * Parses a TOML text and rebuilds it as a JSON value, with the document's top table as the outer
 * object. Tables and arrays are walked recursively, and a syntax error comes back as a text with
 * its place.
 */
#include "app/ui/theme/toml_document.hpp"

#include <fmt/format.h>
#include <sstream>

// Errors as values: the rest of the program does not throw for bad input.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace kzo::ui::theme {
namespace {

// Declared ahead because convert_table and convert call each other.
json::Value convert(const toml::node& node);

json::Value convert_table(const toml::table& table) {
    json::Members members;
    // toml++ keeps a table sorted by key, so members come out in key order, not in the order
    // written.
    for (const auto& [key, value] : table)
        members.push_back(json::Member{std::string(key.str()), convert(value)});
    return json::Value::object(std::move(members));
}

// Dates and times are not theme values; they stay texts so a note can show them.
template <typename T>
json::Value as_text(const T& value) {
    std::ostringstream out;
    out << value;
    return json::Value(out.str());
}

json::Value convert(const toml::node& node) {
    if (const auto* t = node.as_table()) return convert_table(*t);
    if (const auto* a = node.as_array()) {
        json::Elements items;
        for (const toml::node& item : *a) items.push_back(convert(item));
        return json::Value::array(std::move(items));
    }
    if (const auto* s = node.as_string()) return json::Value(s->get());
    // Integers and floating-point numbers are separate node types: 1 is taken here, 1.0 on the
    // next line.
    if (const auto* i = node.as_integer()) return json::Value(i->get());
    if (const auto* f = node.as_floating_point()) return json::Value(f->get());
    if (const auto* b = node.as_boolean()) return json::Value(b->get());
    if (const auto* d = node.as_date()) return as_text(d->get());
    if (const auto* t = node.as_time()) return as_text(t->get());
    if (const auto* dt = node.as_date_time()) return as_text(dt->get());
    return json::Value();
}

}  // namespace

std::expected<json::Value, std::string> parse_toml_document(std::string_view text) {
    toml::parse_result result = toml::parse(text);
    // With exceptions off the result holds either a table or an error, so it must be tested before
    // table() is read.
    if (!result) {
        const toml::parse_error& e = result.error();
        return std::unexpected(fmt::format("line {}, column {}: {}", e.source().begin.line,
                                           e.source().begin.column, e.description()));
    }
    return convert_table(result.table());
}

}  // namespace kzo::ui::theme
