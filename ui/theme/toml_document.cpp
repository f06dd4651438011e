#include "ui/theme/toml_document.hpp"

#include <fmt/format.h>
#include <sstream>

// Errors as values: the rest of the program does not throw for bad input.
#define TOML_EXCEPTIONS 0
// The reader asserts on some damaged table headers that it then refuses all the same; every build type
// behaves as the release one does.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

namespace kzo::ui::theme {
namespace {

json::Value convert(const toml::node& node);

json::Value convert_table(const toml::table& table) {
    json::Members members;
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
    if (const auto* i = node.as_integer()) return json::Value(i->get());
    if (const auto* f = node.as_floating_point()) return json::Value(f->get());
    if (const auto* b = node.as_boolean()) return json::Value(b->get());
    if (const auto* d = node.as_date()) return as_text(d->get());
    if (const auto* t = node.as_time()) return as_text(t->get());
    if (const auto* dt = node.as_date_time()) return as_text(dt->get());
    return json::Value();
}

// The reader's whitespace test runs into undefined behaviour on many non-ASCII characters outside texts
// and comments (where TOML allows none), so such a character is refused before the reader sees it. Texts
// are followed as the reader does: single-line ones end at the line's end, a multi-line one's closing
// quotes may be followed by two more that belong to it.
std::optional<std::string> outside_character(std::string_view text) {
    std::size_t line = 1, column = 1;
    auto step = [&](std::size_t n) {
        for (std::size_t k = 0; k < n && !text.empty(); ++k) {
            if (text[0] == '\n') ++line, column = 0;
            ++column;
            text.remove_prefix(1);
        }
    };
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const char c = text[0];
        if (c == '#') {
            step(text.find('\n'));
        } else if (c == '"' || c == '\'') {
            const std::string three(3, c);
            const bool multi = text.starts_with(three);
            step(multi ? 3 : 1);
            while (!text.empty()) {
                if (c == '"' && text[0] == '\\') {
                    step(2);
                } else if (multi && text.starts_with(three)) {
                    step(3);
                    for (int extra = 0; extra < 2 && !text.empty() && text[0] == c; ++extra) step(1);
                    break;
                } else if (!multi && (text[0] == c || text[0] == '\n')) {
                    step(text[0] == c ? 1 : 0);
                    break;
                } else {
                    step(1);
                }
            }
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            return fmt::format("line {}, column {}: only ASCII outside texts and comments", line, column);
        } else {
            step(1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<json::Value, std::string> parse_toml_document(std::string_view text) {
    if (auto refusal = outside_character(text)) return std::unexpected(std::move(*refusal));
    toml::parse_result result = toml::parse(text);
    if (!result) {
        const toml::parse_error& e = result.error();
        return std::unexpected(fmt::format("line {}, column {}: {}", e.source().begin.line,
                                           e.source().begin.column, e.description()));
    }
    return convert_table(result.table());
}

}  // namespace kzo::ui::theme
