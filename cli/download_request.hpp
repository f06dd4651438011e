#pragma once
// How `get` and `resume` turn their options into a download's request: the extra headers, the base
// download options, and the site rules and connection limit of the address.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dispatch.hpp"
#include "cli/value_parsers.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/part/checksum.hpp"
#include "engine/request/options.hpp"
#include "engine/task/network_options.hpp"
#include "model/site_rules.hpp"

namespace kzo::cli {

inline constexpr std::uint32_t kDefaultConnections = 8;
inline constexpr std::uint32_t kMostConnections = 128;

// The extra request headers, lower-case names, a later header of a name replacing an earlier one. A
// `cookie` of "-" reads the whole of `in`.
std::expected<net::HeaderPairs, CommandFailure> build_request_headers(
    const std::vector<std::string>& header_texts, const std::optional<std::string>& referer,
    const std::optional<std::string>& user_agent, const std::optional<std::string>& cookie, std::istream& in);

struct CliNetwork;

// The command line's base options: the record's defaults with the run's connection options and the
// settings' origin mark, the default agent with its two fallbacks, and the connection limit.
engine::DownloadOptions cli_download_options(const CliNetwork& network, std::uint32_t connection_limit);

// The command's own --proxy, --dns and --adapter in the engine's terms.
net::ProxyConfig engine_proxy(const ProxyChoice& choice);
net::DnsChoice engine_dns(const DnsChoice& choice);
// The command's own choices over the settings' ones; an adapter of "any" (or blank) binds none.
void apply_command_network(engine::DownloadOptions& options, const std::optional<ProxyChoice>& proxy,
                           const std::optional<DnsChoice>& dns, const std::optional<std::string>& adapter);
// The run's connection choices with the command's own proxy and adapter over them, as its downloads get
// them: with its own proxy the rules' proxies are left out. What a command's helper runs go out with.
engine::NetworkOptions command_network_options(const CliNetwork& network,
                                               const std::optional<ProxyChoice>& proxy,
                                               const std::optional<std::string>& adapter);

// The digest the finished file must have, as the engine records it.
engine::Saved expected_checksum_record(const ExpectedChecksum& checksum);

// The site settings of an address from the run's connection options; with the command's own proxy the
// rules' proxies are left out.
model::SiteSettings cli_site_settings(const CliNetwork& network, std::string_view address, bool own_proxy);

// `limit` is the user's --connections when given. Adds the site's headers that the user did not give
// (never the hop-by-hop and framing ones), takes its agent unless the user set one, its proxy and its
// browser-like switch, and sets the connection limit.
void apply_site_rules(const model::SiteSettings& site, std::optional<std::uint32_t> limit,
                      net::HeaderPairs& extra_headers, engine::DownloadOptions& options);

}  // namespace kzo::cli
