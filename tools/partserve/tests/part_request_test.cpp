/*
 * Checks the part server's request parser and answer-head builder as plain functions, without a
 * socket. Tables pair request heads with the expected reading or refusal, and requests with the
 * expected answer head. A last test damages a good head at random and checks that whatever still
 * parses keeps the parser's promises.
 */
#include "tools/partserve/part_request.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kzo::tools {
namespace {

constexpr std::string_view kToken = "tok3n";

// Folds either result of the parser into one text, so a table row can hold a refusal such as "404
// Not Found" or a reading such as "GET 0 closed 5-9". With three sources the valid indexes are 0
// to 2.
std::string outcome(std::string_view head) {
    const auto result = parse_part_request(head, kToken, 3);
    if (const auto* status = std::get_if<std::string>(&result)) return *status;
    const PartRequest& r = std::get<PartRequest>(result);
    // Indexed by the enum's number, so the words must stand in the order of PartRequest::Range.
    const char* forms[] = {"none", "open", "closed"};
    return std::string(r.is_head ? "HEAD " : "GET ") + std::to_string(r.index) + " " +
           forms[static_cast<int>(r.range)] + " " + std::to_string(r.start) + "-" + std::to_string(r.end);
}

TEST(PartRequests, RefusalsAndRanges) {
    // The rows fix finer rules too: a doubled leading slash and blanks or a plus around the
    // numbers are accepted, the last of several Range lines wins, and a line without a colon is
    // skipped. A suffix range, a reversed range and a number of 2 to the 64th are a 400, while a
    // wrong token or index is a 404.
    const std::pair<const char*, const char*> cases[] = {
        {"GET /tok3n/1/video.mp4 HTTP/1.1", "GET 1 none 0-0"},
        {"HEAD //tok3n/2 HTTP/1.1", "HEAD 2 none 0-0"},
        {"GET /tok3n/0/a HTTP/1.1\r\nRange: bytes=100-", "GET 0 open 100-0"},
        {"GET /tok3n/0/a HTTP/1.1\r\nrange:  bytes= +5 - 9 ", "GET 0 closed 5-9"},
        {"GET /tok3n/0/a HTTP/1.1\r\nRange: bytes=1-2\r\nRANGE: bytes=7-7", "GET 0 closed 7-7"},
        {"GET /tok3n/0/a HTTP/1.1\r\nno colon here\r\nX: y", "GET 0 none 0-0"},
        {"GET", "400 Bad Request"},
        {"get /tok3n/0 HTTP/1.1", "400 Bad Request"},
        {"POST /tok3n/0 HTTP/1.1", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: items=0-1", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: Bytes=0-1", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: bytes=5", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: bytes=-500", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: bytes=9-5", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: bytes=0-1,5-9", "400 Bad Request"},
        {"GET /tok3n/0 HTTP/1.1\r\nRange: bytes=18446744073709551616-", "400 Bad Request"},
        {"GET /other/0 HTTP/1.1", "404 Not Found"},
        {"GET /tok3n/3/a HTTP/1.1", "404 Not Found"},
        {"GET /tok3n/1?x=1 HTTP/1.1", "404 Not Found"},
        {"GET /tok3n HTTP/1.1", "404 Not Found"},
        {"GET /TOK3N/0 HTTP/1.1", "404 Not Found"},
        {"GET /tok3n/-1 HTTP/1.1", "404 Not Found"},
    };
    for (const auto& [head, expected] : cases) EXPECT_EQ(outcome(head), expected) << head;
    EXPECT_EQ(status_answer("416 Range Not Satisfiable"),
              "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

PartRequest request(PartRequest::Range range, std::uint64_t start, std::uint64_t end = 0) {
    PartRequest r;
    r.range = range;
    r.start = start;
    r.end = end;
    return r;
}

TEST(PartRequests, MediaAnswerHeads) {
    using R = PartRequest::Range;
    // first is the number of bytes in the first chunk, which sets a range's length when the total
    // is unknown: a start of 500 with 262144 bytes gives 500-262643. With a total the end is cut
    // to it, so 90-500 of 100 becomes 90-99, and a start of 100 has nothing left.
    struct Case {
        PartRequest request;
        std::optional<std::uint64_t> total;
        std::uint64_t first;
        std::optional<std::string> head;  // none: 416
    };
    const std::string tail = "Connection: close\r\n\r\n";
    const Case cases[] = {
        {request(R::Closed, 10, 19), 100, 10,
         "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
         "Content-Range: bytes 10-19/100\r\nContent-Length: 10\r\n" +
             tail},
        {request(R::OpenEnd, 90), 100, 10,
         "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
         "Content-Range: bytes 90-99/100\r\nContent-Length: 10\r\n" +
             tail},
        {request(R::Closed, 90, 500), 100, 10,
         "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
         "Content-Range: bytes 90-99/100\r\nContent-Length: 10\r\n" +
             tail},
        {request(R::None, 0), 100, 100,
         "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: 100\r\n" +
             tail},
        {request(R::OpenEnd, 100), 100, 0, std::nullopt},
        {request(R::None, 0), 0, 0,
         "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\n" +
             tail},
        {request(R::OpenEnd, 0), 0, 0, std::nullopt},
        // No known size: a range still gets 206 with "*", and a plain request is streamed without a length.
        {request(R::OpenEnd, 500), std::nullopt, 262144,
         "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
         "Content-Range: bytes 500-262643/*\r\nContent-Length: 262144\r\n" +
             tail},
        {request(R::Closed, 5, 9), std::nullopt, 5,
         "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
         "Content-Range: bytes 5-9/*\r\nContent-Length: 5\r\n" +
             tail},
        {request(R::None, 0), std::nullopt, 262144,
         "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n" + tail},
        {request(R::OpenEnd, 7), std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto answer = media_answer_head(c.request, c.total, c.first, "video/mp4");
        // Once both sides agree on having a head, the one test of answer below covers c.head too.
        ASSERT_EQ(answer.has_value(), c.head.has_value()) << c.request.start << " / " << c.total.value_or(-1);
        if (answer) {
            EXPECT_EQ(answer->head, *c.head);
        }
    }
    // Anything but npos means the type was found in the head.
    EXPECT_NE(media_answer_head(request(R::None, 0), 5, 5, "")->head.find("application/octet-stream"),
              std::string::npos);
    EXPECT_FALSE(media_answer_head(request(R::None, 0), std::nullopt, 262144, "")->length);
}

TEST(PartRequests, DamagedHeads) {
    const std::string valid = "GET /tok3n/2/clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=100-199\r\n";
    const std::string_view alphabet = "\r\n :/+-=,0129bytes\x80";
    // The standard fixes this generator's sequence, so the fixed seed damages the heads alike on
    // each run.
    std::mt19937 random(3);
    int read = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string head = valid;
        for (int i = 0; i < 3; ++i) {
            // Taken from the current size, since an erase shortens the head; three edits can't
            // empty it.
            const std::size_t at = random() % head.size();
            if (random() % 2) {
                head[at] = alphabet[random() % alphabet.size()];
            } else {
                head.erase(at, 1);
            }
        }
        const auto result = parse_part_request(head, kToken, 3);
        if (const auto* r = std::get_if<PartRequest>(&result)) {
            ++read;
            EXPECT_LT(r->index, 3u) << head;
            if (r->range == PartRequest::Range::Closed) {
                EXPECT_GE(r->end, r->start) << head;
            }
        }
    }
    // Guards against a loop that checks nothing: more than 100 of the 5000 heads must still parse.
    EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace kzo::tools
