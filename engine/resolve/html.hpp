#pragma once
// A parsed HTML page walked element by element, in document order, as a browser's parser builds it: the
// attribute values come with their character references decoded.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::engine {

struct HtmlElement {
    std::string tag;  // lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded
    std::string text;  // the element's own text children joined (the content of a script element)

    // The first attribute of that name (ASCII case ignored), none when absent.
    std::optional<std::string_view> attribute(std::string_view name) const;
};

// Calls `visit` for every element of the page; an element left open or a broken tag is read the way the
// HTML parsing rules read it.
void for_each_element(std::string_view page, const std::function<void(const HtmlElement&)>& visit);

// Decodes character references ("&amp;", "&#233;", "&eacute;") as HTML text does.
std::string decode_html_text(std::string_view text);

// White space runs become one space; the ends are trimmed.
std::string collapse_white_space(std::string_view text);

}  // namespace kzo::engine
