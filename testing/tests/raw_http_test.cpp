/*
 * Feeds literal replies to parse_http_reply, without a socket, and checks the parsed parts as well
 * as the refusal of malformed input.
 */
#include "testing/raw_http.hpp"

#include <gtest/gtest.h>

using namespace kzo::testing;

TEST(ParseHttpReply, ReadsStatusHeadersAndBodies) {
    auto plain =
        parse_http_reply("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/9\r\nX-Empty:\r\n\r\nab");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->status, 206);
    EXPECT_EQ(plain->header("content-range"), "bytes 0-1/9");
    // A header without a value gives an empty string, while an absent one gives no value at all.
    EXPECT_EQ(plain->header("X-EMPTY"), "");
    EXPECT_FALSE(plain->header("Content-Length"));
    EXPECT_EQ(plain->body, "ab");

    // The first chunk size carries an extension that must be dropped. Sizes are hexadecimal: A
    // announces the ten digits.
    auto chunked = parse_http_reply(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
        "chunked\r\n\r\n4;ext=1\r\nWiki\r\nA\r\n0123456789\r\n0\r\n\r\n");
    ASSERT_TRUE(chunked) << chunked.error();
    EXPECT_EQ(chunked->body, "Wiki0123456789");
}

TEST(ParseHttpReply, RefusesBrokenReplies) {
    // In the last case 10 announces sixteen bytes, but fewer follow.
    for (std::string_view raw : {"HTTP/1.1 200 OK\r\nno end of header", "SMTP 220 ready\r\n\r\n",
                                 "HTTP/1.1 2x0 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nno colon\r\n\r\n",
                                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort\r\n"})
        EXPECT_FALSE(parse_http_reply(raw)) << raw;
}
