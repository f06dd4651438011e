/*
 * Turns the head of an HTTP request into a PartRequest and builds the head of the answer to it.
 * parse_part_request reads the request line, then the headers, and last the token and index in the
 * target; a refusal comes back as a status text that status_answer can wrap. media_answer_head
 * takes the accepted request with what is known of the source and works out which bytes to
 * promise. No state is kept between calls.
 */
#include "tools/partserve/part_request.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>

#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

constexpr std::string_view kBad = "400 Bad Request";
constexpr std::string_view kMissing = "404 Not Found";

// from_chars takes no plus sign, so one is removed first, and the digit check then refuses a
// second sign. Text left over is a failure too: "+5" gives 5, while "", "++5", "5x" and a number
// too large for 64 bits give none.
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes one range with an explicit start: "bytes=500-999" is Closed, "bytes=500-" is OpenEnd.
// "bytes=-500" fails on its empty start, and "bytes=0-1,5-6" fails because "1,5-6" is no number.
// The request may already hold the new start when this returns false.
bool read_range(std::string_view value, PartRequest& request) {
    if (!value.starts_with("bytes=")) return false;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return false;
    const auto start = decimal(platform::trim_ascii_whitespace(value.substr(0, dash)));
    if (!start) return false;
    const std::string_view end_text = platform::trim_ascii_whitespace(value.substr(dash + 1));
    request.start = *start;
    if (end_text.empty()) {
        request.range = PartRequest::Range::OpenEnd;
        return true;
    }
    const auto end = decimal(end_text);
    if (!end || *end < *start) return false;
    request.range = PartRequest::Range::Closed;
    request.end = *end;
    return true;
}

std::optional<std::uint64_t> source_index(std::string_view target, std::string_view token,
                                          std::uint64_t count) {
    while (target.starts_with('/')) target.remove_prefix(1);
    const std::size_t slash = target.find('/');
    // With no slash, substr takes the whole target and a bare token would match; the npos test
    // refuses it.
    if (target.substr(0, slash) != token || slash == std::string_view::npos) return std::nullopt;
    std::string_view rest = target.substr(slash + 1);
    // What follows the index is ignored: in "/{token}/3/clip.ts" only "3" is read.
    const auto index = decimal(rest.substr(0, rest.find('/')));
    if (!index || *index >= count) return std::nullopt;
    return index;
}

}  // namespace

std::variant<PartRequest, std::string> parse_part_request(std::string_view head, std::string_view token,
                                                          std::uint64_t source_count) {
    std::string_view rest = head;
    const std::size_t line_end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::string(kBad);
    const std::string_view method = line.substr(0, space);
    if (method != "GET" && method != "HEAD") return std::string(kBad);
    const std::string_view after = line.substr(space + 1);
    PartRequest request;
    // Without a second space the target runs to the end of the line; the version is not checked.
    request.target = std::string(after.substr(0, after.find(' ')));
    request.is_head = method == "HEAD";
    while (!rest.empty()) {
        const std::size_t cut = rest.find("\r\n");
        const std::string_view header = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        if (!platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(header.substr(0, colon)),
                                                 "range"))
            continue;
        // A later Range header takes the place of an earlier one, and a malformed one refuses the
        // whole request.
        PartRequest ranged = request;
        if (!read_range(platform::trim_ascii_whitespace(header.substr(colon + 1)), ranged))
            return std::string(kBad);
        request = ranged;
    }
    // Checked after the headers, so a bad range on an unknown source gives 400, not 404.
    const auto index = source_index(request.target, token, source_count);
    if (!index) return std::string(kMissing);
    request.index = *index;
    return request;
}

std::string status_answer(std::string_view status) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status);
}

std::optional<MediaAnswerHead> media_answer_head(const PartRequest& request,
                                                 std::optional<std::uint64_t> total,
                                                 std::uint64_t first_bytes, std::string_view content_type) {
    const bool ranged = request.range != PartRequest::Range::None;
    const std::string type = content_type.empty() ? "application/octet-stream" : std::string(content_type);
    MediaAnswerHead answer;
    if (total) {
        // Nothing lies at or past the end; a total of 0 answers a plain request with an empty 200.
        if (request.start >= *total && (ranged || *total > 0)) return std::nullopt;
        answer.last = *total == 0 ? 0 : *total - 1;
        // An end past the source is cut back: with a total of 1000, "bytes=900-2000" gives last
        // 999 and length 100.
        if (request.range == PartRequest::Range::Closed) answer.last = std::min(answer.last, request.end);
        // For an empty source last is 0 too, and the plain formula would give a length of 1.
        answer.length = *total == 0 ? 0 : answer.last - request.start + 1;
        answer.head =
            ranged ? fmt::format(
                         "HTTP/1.1 206 Partial Content\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\n"
                         "Content-Range: bytes {}-{}/{}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                         type, request.start, answer.last, *total, *answer.length)
                   : fmt::format(
                         "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\nContent-Length: "
                         "{}\r\nConnection: close\r\n\r\n",
                         type, *answer.length);
        return answer;
    }
    if (!ranged) {
        // No known size: the whole source, streamed to its end, with no length to promise.
        answer.last = first_bytes == 0 ? 0 : first_bytes - 1;
        answer.head = fmt::format(
            "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n", type);
        return answer;
    }
    // An open range on a source that gave nothing has nothing to promise.
    if (request.range == PartRequest::Range::OpenEnd && first_bytes == 0) return std::nullopt;
    // A closed range is promised as asked, since there is no size to cut it to. An open one covers
    // just the first piece: start 100 with 50 bytes gives last 149 and length 50.
    answer.last = request.range == PartRequest::Range::Closed ? request.end : request.start + first_bytes - 1;
    answer.length = answer.last - request.start + 1;
    answer.head = fmt::format(
        "HTTP/1.1 206 Partial Content\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\n"
        "Content-Range: bytes {}-{}/*\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
        type, request.start, answer.last, *answer.length);
    return answer;
}

}  // namespace kzo::tools
