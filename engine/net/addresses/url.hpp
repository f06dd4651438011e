#pragma once
// The one parsed address the engine passes around. Parsing is net::parse_url's; on top of it the parts are
// percent-encoded the way a browser writes them (spaces, quotes, controls and non-ASCII bytes become
// "%XX"; existing "%XX" stay as they are), so the serialised text is fit for a request line and parsing it
// again gives the same text. Hosts stay as the parser gives them: lower case, IP literals normalised,
// international names in UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/url_parse.hpp"

namespace kzo::net {

class Url {
  public:
    // An empty address: serialises as "", with no scheme or host. Only a placeholder for records.
    Url() = default;

    // None when the text is no absolute address.
    static std::optional<Url> parse(std::string_view text);
    // A reference (a Location header, a link) read against `base`: absolute, scheme-relative "//h/p",
    // path-absolute "/p", relative "a/b", query-only "?q", fragment-only "#f" or empty; dot segments
    // resolved. None when the result is no address, or when `base` has no host and the reference is
    // more than a fragment.
    static std::optional<Url> join(const Url& base, std::string_view reference);

    // scheme://[user[:pass]@]host[:port]path[?query][#fragment]; "scheme:path..." without a host.
    std::string serialize() const { return text_; }
    // The same without the user information and the fragment, for logs.
    std::string display() const;

    const std::string& scheme() const { return parts_.scheme; }
    // Empty when the address has none. IPv6 literals keep their brackets.
    const std::string& host() const;
    // The explicit port, else the scheme's default; 0 when neither exists.
    std::uint16_t port() const;
    // None when no port was written or it equals the scheme's default (the parser drops those).
    std::optional<std::uint16_t> explicit_port() const { return parts_.port; }
    const std::string& path() const { return parts_.path; }
    std::optional<std::string> query() const { return parts_.query; }
    // The request target of an HTTP request line: the path, then "?" and the query when there is one.
    std::string path_and_query() const;

    const net::ParsedUrl& parts() const { return parts_; }

    // Byte-for-byte equality of the serialised texts.
    bool operator==(const Url& other) const { return text_ == other.text_; }

  private:
    explicit Url(net::ParsedUrl parts);

    net::ParsedUrl parts_;
    std::string text_;
};

// A host on this computer: "localhost" in any letter case, an IPv4 address 127.x.x.x or ::1 (with or without
// brackets). Names are not looked up.
bool is_local_host(std::string_view host);

}  // namespace kzo::net
