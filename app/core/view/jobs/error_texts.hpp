#pragma once
// The user's sentences for a failed helper install, list of checked builds or release look-up: a problem
// text in plain words and, where the user can do something, advice that names the place of the remedy.

#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/network_failure.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "tools/helpers/install_error.hpp"

namespace kzo::app {

struct NetFailure {
    std::string host;
    net::NetworkClass kind = net::NetworkClass::Other;
    std::uint16_t status = 0;
};
// The network failure inside an error (through an unavailable list to its cause); none for the others.
std::optional<NetFailure> install_network_failure(const tools::InstallError& error);

// The proxy the program's own requests use, as "host" or "host:port" (a known scheme's default port
// shown); none without a manual proxy or for one without a host.
std::optional<std::string> proxy_address_text(const net::ProxyConfig& proxy);
// `proxy`: the proxy_address_text of the options the failed step went out with, which a network failure's
// text names; none for a step that never went out.
std::string install_error_text(const tools::InstallError& error, const std::optional<std::string>& proxy);
std::optional<std::string> install_error_advice(const tools::InstallError& error, std::string_view name,
                                                const std::optional<std::string>& proxy);
// A failure in its own words, without a network failure's sentence: a failed fetch as the client said it,
// as the program update's steps show it.
std::string install_error_words(const tools::InstallError& error);
// "{problem}. {advice}", or the problem alone.
std::string install_error_message(const tools::InstallError& error, std::string_view name,
                                  const std::optional<std::string>& proxy);

}  // namespace kzo::app
