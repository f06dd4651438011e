#include "engine/request/html_answer.hpp"

#include <algorithm>

#include "engine/naming/mime.hpp"
#include "engine/net/http/request.hpp"

namespace kzo::engine {

bool visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 32 && b <= 126);
    });
}

bool content_type_of(const net::HeaderPairs& headers) {
    const auto type = net::header_value(headers, "Content-Type");
    return type && visible_ascii(*type) && is_html_type(*type);
}

}  // namespace kzo::engine
