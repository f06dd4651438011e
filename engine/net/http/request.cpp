/*
 * Reads facts out of an answer's headers, above all the full size of the resource.
 * answer_total_size takes it from Content-Range for a partial answer, using header_value to find
 * the field and read_u64 for its numbers.
 */
#include "engine/net/http/request.hpp"

#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

std::string_view trim_ascii(std::string_view text) {
    return platform::trim_ascii_whitespace(text);
}

// An optional "+" and one or more digits, within 64 bits.
std::optional<std::uint64_t> read_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps: 18446744073709551615 is accepted, and the
        // same number ending in 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

// The first match wins. The view points into `headers` and is valid only while that entry is
// unchanged.
std::optional<std::string_view> header_value(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (platform::equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

// "bytes 0-99/1234" gives first 0, last 99 and total 1234. A missing header reads as empty text
// and fails at the prefix.
std::expected<ContentRange, TransportError> parse_content_range(const HeaderPairs& headers) {
    std::string_view text = header_value(headers, "Content-Range").value_or("");
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) {
            // Text with control or non-ASCII bytes is emptied, so it fails below and the error
            // doesn't carry those bytes.
            text = {};
            break;
        }
    }
    const auto bad = [&] { return std::unexpected(TransportError(fail::BadRange{std::string(text)})); };
    constexpr std::string_view kPrefix = "bytes ";
    if (!text.starts_with(kPrefix)) return bad();
    const std::string_view rest = text.substr(kPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return bad();
    const std::string_view range = rest.substr(0, slash);
    const std::string_view total_part = trim_ascii(rest.substr(slash + 1));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return bad();
    const auto first = read_u64(trim_ascii(range.substr(0, dash)));
    const auto last = read_u64(trim_ascii(range.substr(dash + 1)));
    if (!first || !last) return bad();
    ContentRange out{*first, *last, std::nullopt};
    // "*" means the server doesn't know the full size, so the total stays empty.
    if (total_part != "*") {
        const auto total = read_u64(total_part);
        if (!total) return bad();
        out.total = *total;
    }
    return out;
}

std::optional<std::uint64_t> answer_total_size(std::uint16_t status, const HeaderPairs& headers,
                                               std::optional<std::uint64_t> exact_body_length) {
    if (status == 206) {
        const auto range = parse_content_range(headers);
        // The body of a 206 is only a part, so its length is not used; an unreadable range and an
        // unknown total both give none.
        return range ? range->total : std::nullopt;
    }
    if (status == 200) return exact_body_length;
    return std::nullopt;
}

}  // namespace kzo::net
