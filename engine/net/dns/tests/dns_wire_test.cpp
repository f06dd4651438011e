/*
 * Checks the DNS message encoder and decoder on bytes in memory, without a network. Some tests
 * compare with bytes written by hand; others encode a valid answer, change bytes at computed
 * offsets and decode it again. Those offsets rest on the message layout: a 12-byte header, then
 * the question's name, 4 bytes of type and class, then the records.
 */
#include "engine/net/dns/dns_wire.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

asio::ip::address ip(const char* text) {
    return asio::ip::make_address(text);
}

TEST(DnsWire, QueryBytesAreTheStandardForm) {
    auto query = encode_dns_query(0x1234, "a.example.", DnsType::Aaaa);
    ASSERT_TRUE(query.has_value());
    // Id, flags with recursion desired, and a question count of 1 fill the 12-byte header. The
    // name follows as length-prefixed labels ended by 0, then type 28 (AAAA) and class 1. The
    // trailing dot leaves no trace.
    DnsBytes expected{0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0,   0, 0, 0,  0, 1, 'a',
                      7,    'e',  'x',  'a',  'm', 'p', 'l', 'e', 0, 0, 28, 0, 1};
    EXPECT_EQ(*query, expected);
    auto question = decode_dns_query(*query);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->name, "a.example");
    EXPECT_EQ(question->type, 28);
}

TEST(DnsWire, UnwritableNamesAreRefused) {
    std::string long_label(64, 'x');
    std::string long_name;
    // Every label is legal here; the total is not: 64 labels of 4 bytes plus the final 0 make 257,
    // over DNS's limit of 255.
    for (int i = 0; i < 64; ++i) long_name += "abc.";
    for (const std::string& name :
         {std::string(), std::string("."), std::string("a..b"), long_label + ".org", long_name}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(encode_dns_query(1, name, DnsType::A).has_value());
    }
}

TEST(DnsWire, AnswersReadThroughCompressionAndSkipOtherRecords) {
    DnsQuestion question{7, "host.test", 1};
    auto bytes = encode_dns_answer(question, kDnsNoError, {ip("192.0.2.1"), ip("2001:db8::1")});
    // A CNAME record in front, its data a pointer to the question's name.
    DnsBytes cname{0xc0, 12, 0, 5, 0, 1, 0, 0, 0, 1, 0, 2, 0xc0, 12};
    // Header, then "host.test" as 1+4+1+4+1 = 11 bytes, then type and class: the first record
    // starts at 27.
    std::size_t first_record = 12 + 11 + 4;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(first_record), cname.begin(), cname.end());
    // Low byte of the answer count, raised from 2 to 3 for the inserted record; otherwise the last
    // address would not be read.
    bytes[7] = 3;
    auto answer = decode_dns_answer(bytes);
    ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
    EXPECT_EQ(answer->id, 7);
    EXPECT_EQ(answer->rcode, kDnsNoError);
    EXPECT_EQ(answer->addresses, (std::vector{ip("192.0.2.1"), ip("2001:db8::1")}));
}

TEST(DnsWire, EveryCutOfAnAnswerFailsCleanly) {
    auto bytes = encode_dns_answer({9, "cut.test", 1}, kDnsNoError, {ip("192.0.2.7")});
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        DnsBytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(decode_dns_answer(cut).has_value());
    }
    // The whole message must pass, or the refusals above would prove nothing about the cuts.
    EXPECT_TRUE(decode_dns_answer(bytes).has_value());
}

TEST(DnsWire, HostileAnswersAreRefused) {
    auto good = encode_dns_answer({9, "x.test", 1}, kDnsNoError, {ip("192.0.2.7")});
    // The name "x.test" takes 8 bytes, so the record starts at 24. Its pointer is 2 bytes, type
    // and class 4, lifetime 4, which puts the low byte of the data length at record + 11.
    std::size_t record = 12 + 8 + 4;  // the answer record's name pointer
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    for (const Case& c :
         {Case{"pointer to itself", record + 1, static_cast<std::uint8_t>(record)},
          Case{"pointer forwards", record + 1, 0xf0}, Case{"reserved label type", record, 0x80},
          Case{"A record of 5 bytes", record + 11, 5}, Case{"query, not answer", 2, 0x01}}) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        bytes[c.at] = c.value;
        EXPECT_FALSE(decode_dns_answer(bytes).has_value());
    }
    // Two pointers that point at each other.
    DnsBytes loop{0, 1, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0xc0, 14, 0xc0, 12, 0, 1, 0, 1};
    // Offset 12 leads to 14 and 14 back to 12, so following pointers without a limit would never
    // end.
    EXPECT_FALSE(decode_dns_answer(loop).has_value());
}

TEST(DnsWire, NameErrorAndTruncationAreReported) {
    auto bytes = encode_dns_answer({3, "gone.test", 1}, kDnsNameError, {});
    auto answer = decode_dns_answer(bytes);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rcode, kDnsNameError);
    EXPECT_TRUE(answer->addresses.empty());
    // Sets the truncation bit in the first flags byte and leaves the rest as it was.
    bytes[2] |= 0x02;
    EXPECT_TRUE(decode_dns_answer(bytes)->truncated);
}

}  // namespace
}  // namespace kzo::net
