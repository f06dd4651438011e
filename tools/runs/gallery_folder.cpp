#include "tools/runs/gallery_folder.hpp"

#include <string_view>

#include "engine/naming/file_name.hpp"
#include "platform/text.hpp"

namespace kzo::tools {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it stays as a plain character, so "50%" comes out
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return platform::lossy_utf8(out);
}

}  // namespace

std::string gallery_folder_name(const net::Url& address) {
    std::string host = address.host();
    while (host.starts_with("www.")) host.erase(0, 4);
    if (host.empty()) host = "gallery";
    std::string part;
    const std::string& path = address.path();
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    if (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        // The path is split first and decoded second: a "%2F" in the segment becomes 2 * 16 + 15 =
        // 47, a "/", without cutting the name there.
        part = percent_decoded(std::string_view(path).substr(start, end - start));
        for (char& c : part)
            if (c == '_') c = ' ';
    }
    return engine::safe_file_name(part.empty() ? host : host + " - " + part);
}

}  // namespace kzo::tools
