#pragma once
// Our small DNS message codec: A and AAAA questions and answers only, read with strict bounds (every
// length and compression pointer is checked against the message) so a hostile server cannot make us read
// outside its bytes or loop.

#include <asio/ip/address.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/dns_problem.hpp"

namespace kzo::net {

enum class DnsType : std::uint16_t { A = 1, Cname = 5, Aaaa = 28 };

inline constexpr std::uint8_t kDnsNoError = 0;
inline constexpr std::uint8_t kDnsServerFailure = 2;
inline constexpr std::uint8_t kDnsNameError = 3;  // NXDOMAIN
inline constexpr std::uint8_t kDnsRefused = 5;

using DnsBytes = std::vector<std::uint8_t>;

// A recursive query for one name and type. Fails on a name that cannot be written (empty or over-long
// labels, more than 253 bytes); one trailing dot is allowed.
std::expected<DnsBytes, DnsProblem> encode_dns_query(std::uint16_t id, std::string_view name, DnsType type);

struct DnsQuestion {
    std::uint16_t id = 0;
    std::string name;  // lower case as sent, without the trailing dot
    std::uint16_t type = 0;
};

// The first question of a query (for test servers).
std::expected<DnsQuestion, DnsProblem> decode_dns_query(std::span<const std::uint8_t> message);

// An answer to `question` with `rcode` and the addresses as A/AAAA records; the records name the question
// through a compression pointer.
DnsBytes encode_dns_answer(const DnsQuestion& question, std::uint8_t rcode,
                           const std::vector<asio::ip::address>& addresses);

struct DnsAnswer {
    std::uint16_t id = 0;
    std::uint8_t rcode = 0;
    bool truncated = false;
    std::vector<asio::ip::address> addresses;  // A and AAAA records of the answer section, in order
};

// Reads an answer; other record types are skipped. Fails on anything malformed or cut short.
std::expected<DnsAnswer, DnsProblem> decode_dns_answer(std::span<const std::uint8_t> message);

}  // namespace kzo::net
