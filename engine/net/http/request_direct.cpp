#include "engine/net/http/request_direct.hpp"

#include "platform/text/text.hpp"

namespace kzo::net {

std::optional<std::uint64_t> exact_body_length(const TransportAnswer& answer, bool decoded) {
    if (decoded) {
        const auto encoding = header_value(answer.headers, "Content-Encoding");
        if (encoding && !platform::equal_ignoring_ascii_case(*encoding, "identity")) return std::nullopt;
    }
    return answer.content_length;
}

}  // namespace kzo::net
