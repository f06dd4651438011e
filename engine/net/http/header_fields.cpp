/*
 * Checks header names and values and edits header lists. Names are compared without regard to
 * ASCII case throughout, and the functions share no state beyond a constant list of reserved
 * names. put_header does not run the checks, so a caller that needs them must call them itself.
 */
#include "engine/net/http/header_fields.hpp"

#include <array>

#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

constexpr std::array<std::string_view, 12> kReservedHeaders = {
    "host",
    "range",
    "if-range",
    "content-length",
    "transfer-encoding",
    "connection",
    "keep-alive",
    "proxy-connection",
    "te",
    "trailer",
    "upgrade",
    "expect",
};

}  // namespace

bool valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    for (char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kSymbols.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// An empty value passes. The cast keeps bytes of 0x80 and above from looking negative and being
// refused.
bool valid_header_value(std::string_view value) {
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

bool is_reserved_header(std::string_view name) {
    for (auto reserved : kReservedHeaders)
        if (platform::equal_ignoring_ascii_case(name, reserved)) return true;
    return false;
}

bool has_header(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (platform::equal_ignoring_ascii_case(n, name)) return true;
    return false;
}

void put_header(HeaderPairs& headers, std::string name, std::string value) {
    name = platform::to_ascii_lower(name);
    for (auto& [n, v] : headers)
        if (platform::equal_ignoring_ascii_case(n, name)) {
            // The first match keeps its place in the list but takes the lower-case name, so
            // "Referer" becomes "referer".
            n = name;
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace kzo::net
