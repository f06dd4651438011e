#pragma once
// The request guard in front of every route: a request of an earlier run is 503 "stopped", one with more
// than one Host header 400 "bad-request", a Host that does not name this computer 421 "unknown-host", an
// API request from another origin 403 "other-origin". Answers it lets through get the seven security
// headers.

#include <asio/ip/address.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "remote/http_server/http_serve.hpp"
#include "remote/http_server/plain_http.hpp"

namespace kzo::remote {

using http_server::host_without_port;
// The computer's adapters, read again for each address a Host names.
using AdapterList = std::function<std::vector<net::Adapter>()>;

// Whether the address is one of this computer's: loopback, or one of an adapter's.
bool is_own_address(const asio::ip::address& address, const std::vector<net::Adapter>& adapters);
// Whether the name names this computer: one of its addresses, "localhost", an entry of `hosts`, or the
// computer's name with one of the local suffixes.
bool is_local_host_name(std::string_view name, const std::vector<std::string>& hosts,
                        const AdapterList& adapters);

// The refusal code for a request whose run is current, or none when it passes. `own_extensions`: the
// extension origins ("chrome-extension://<id>") that pass whatever the site says.
std::optional<std::string> origin_refusal(const http_server::RequestHead& head,
                                          const std::vector<std::string>& hosts,
                                          const std::vector<std::string>& own_extensions,
                                          const AdapterList& adapters);

// Status of a guard refusal code: 503, 400, 421 or 403.
unsigned refusal_status(std::string_view code);

void add_security_headers(http_server::Response& response);

// The JSON error answer: {"error": code with "-" as blanks, "code": code}.
http_server::Response api_error_answer(unsigned status, std::string_view code);
http_server::Response json_answer(unsigned status, std::string body);

}  // namespace kzo::remote
