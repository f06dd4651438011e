#pragma once
// The typed values of the command line and the parsers that check one argument's text while the command
// line is read, before any command runs. A refusal is the message the usage error carries.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/url_parse.hpp"

namespace kzo::cli {

// Message text of a refused value.
using Refusal = std::string;

struct ProxyLogin {
    std::string user;      // percent-decoded
    std::string password;  // from KZO_PROXY_PASSWORD, never from the command line
    bool operator==(const ProxyLogin&) const = default;
};

struct ProxyChoice {
    enum class Form { None, System, Address };
    Form form = Form::None;
    std::string address;  // Address: scheme://host[:port][path], without login and trailing "/"
    std::optional<ProxyLogin> login;
    bool operator==(const ProxyChoice&) const = default;
};

struct DnsServer {
    std::string ip;  // IPv6 without brackets
    std::uint16_t port = 53;
    bool operator==(const DnsServer&) const = default;
};

struct DnsChoice {
    enum class Way { System, Plain, Tls, Https };
    Way way = Way::System;
    // A named service ("quad9"); its addresses are the connection layer's table.
    std::optional<std::string> provider;
    std::vector<DnsServer> servers;  // Plain without a provider
    std::string https_address;       // Https without a provider: the text as given
    std::string label;
    bool operator==(const DnsChoice&) const = default;
};

struct QualityChoice {
    enum class Form { Height, Compatible };
    Form form = Form::Height;
    std::uint32_t height = 0;
    bool operator==(const QualityChoice&) const = default;
};

struct ExpectedChecksum {
    enum class Algorithm { Crc32, Md5, Sha1, Sha256, Sha512 };
    Algorithm algorithm = Algorithm::Sha256;
    std::vector<std::uint8_t> digest;
    bool operator==(const ExpectedChecksum&) const = default;
};

// An absolute address as given, with its parts.
struct CliUrl {
    std::string text;
    net::ParsedUrl parts;
    bool operator==(const CliUrl& other) const { return text == other.text; }
};

std::expected<ProxyChoice, Refusal> parse_proxy_arg(std::string_view text);
// The same with the password variable's value handed in (none: unset).
std::expected<ProxyChoice, Refusal> parse_proxy_arg(std::string_view text,
                                                    const std::optional<std::string>& password);
std::expected<DnsChoice, Refusal> parse_dns_arg(std::string_view text);
std::expected<QualityChoice, Refusal> parse_quality_arg(std::string_view text);
std::expected<ExpectedChecksum, Refusal> parse_checksum_arg(std::string_view text);
std::expected<CliUrl, Refusal> parse_url_arg(std::string_view text);
std::expected<std::uint64_t, Refusal> parse_count_arg(std::string_view text);
// A decimal integer within [low, high]; out of range: "V is not in L..=H" (no upper bound: "L..").
std::expected<std::uint64_t, Refusal> parse_ranged_arg(std::string_view text, std::uint64_t low,
                                                       std::optional<std::uint64_t> high);

// The digest algorithm's name as the download engine prints it ("SHA-256").
std::string_view algorithm_name(ExpectedChecksum::Algorithm algorithm);

}  // namespace kzo::cli
