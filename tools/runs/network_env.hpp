#pragma once
// The connection choices a helper program's run goes out with, as its caller's record gave them when the
// run started. yt-dlp, gallery-dl and the ffmpeg yt-dlp starts all read the proxy variables, so every proxy
// (with its login) goes there and never on a command line, where any user could read it.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/task/network_options.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::tools {

struct ProxyInherit {};    // leave the helper's environment alone
struct ProxyDirectUse {};  // no proxy at all
struct ProxyUrl {          // a proxy address, with its login inside when there is one
    std::string url;
};
using ProxyUse = std::variant<ProxyInherit, ProxyDirectUse, ProxyUrl>;

// The proxy decision for one run: a site rule first, else the record's proxy for the page's scheme.
ProxyUse resolve_helper_proxy(const engine::NetworkOptions& network, std::string_view page);
// Puts a decision into the command's environment; the arguments a helper additionally needs.
std::vector<std::string> proxy_env_vars(HelperCommand& command, bool gallery_mode, const ProxyUse& use);

// The whole set-up for one run: with a bound adapter every connection goes through `relay` (the one its
// starter handed it), on that adapter and with the record's DNS; Adapter when a chosen adapter is not
// connected, Start when no relay was handed or it has stopped.
std::expected<std::vector<std::string>, ProcError> child_network_env(HelperCommand& command,
                                                                     bool gallery_mode, std::string_view page,
                                                                     const engine::NetworkOptions& network,
                                                                     HelperRelay* relay);

// The browsers whose cookies a helper can be told to read ("safari" is never offered).
std::vector<std::string> cookie_browsers();

}  // namespace kzo::tools
