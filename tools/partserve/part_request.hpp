#pragma once
// One request to the part server: GET or HEAD of a source by token and index, with at most one byte range;
// and the head of a media answer for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kzo::tools {

inline constexpr std::size_t kPartHeadLimit = 16384;

struct PartRequest {
    enum class Range { None, OpenEnd, Closed };
    std::uint64_t start = 0;
    Range range = Range::None;
    std::uint64_t end = 0;  // inclusive, for the closed form
    std::string target;
    bool is_head = false;
    std::uint64_t index = 0;  // the source
    bool operator==(const PartRequest&) const = default;
};

// The request, or the status of the answer that refuses it ("400 Bad Request", "404 Not Found").
std::variant<PartRequest, std::string> parse_part_request(std::string_view head, std::string_view token,
                                                          std::uint64_t source_count);
// "HTTP/1.1 {status}" with no body.
std::string status_answer(std::string_view status);

struct MediaAnswerHead {
    std::string head;
    std::uint64_t last = 0;               // the last byte sent; none are sent when length is 0
    std::optional<std::uint64_t> length;  // none: streamed to the source's end
};
// The answer's head once the first piece (`first_bytes` long) came; `total` is the source's size when known.
// None when the range lies past the end of a known size (416).
std::optional<MediaAnswerHead> media_answer_head(const PartRequest& request,
                                                 std::optional<std::uint64_t> total,
                                                 std::uint64_t first_bytes, std::string_view content_type);

}  // namespace kzo::tools
