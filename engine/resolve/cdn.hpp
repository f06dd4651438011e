#pragma once
// Which CDN served an answer, read from the headers CDNs add, and the facts of the answering server the
// download's information windows show.

#include <asio/ip/address.hpp>

#include <optional>
#include <string>

#include "engine/net/dns/server_memory.hpp"
#include "engine/net/http/cookie_jar.hpp"

namespace kzo::engine {

// The CDN's name ("Cloudflare", "Amazon CloudFront", "Fastly", "Akamai", "Azure Front Door", "Google",
// "Bunny CDN"), none when the headers show none. The first rule that matches decides.
std::optional<std::string> cdn_of(const net::HeaderPairs& headers);

// Stores the answer's CDN (cleared when it shows none), the peer (when known) and whether it came over https.
void note_answer_facts(net::ServerInfo& info, const net::HeaderPairs& headers,
                       const std::optional<asio::ip::address>& peer, bool https);

}  // namespace kzo::engine
