/*
 * Keeps the agent fields of the options in step with one another, since which agent a request
 * carries depends on several of them together. The two setters change these fields as a group, and
 * effective_user_agent picks from them in a fixed order, treating an empty string as not set.
 */
#include "engine/request/options.hpp"

#include "engine/net/http/user_agent.hpp"

namespace kzo::engine {

std::string DownloadOptions::effective_user_agent() const {
    if (custom_user_agent && !custom_user_agent->empty()) return *custom_user_agent;
    if (!user_agent.empty()) return user_agent;
    return net::default_user_agent();
}

void set_user_agent(DownloadOptions& options, std::string text) {
    options.user_agent = std::move(text);
    options.default_agent = false;
    options.fallback_agents = {};
}

void use_default_agent(DownloadOptions& options) {
    options.user_agent.clear();  // empty: the default agent as the requests are made
    options.default_agent = true;
    // A custom agent left here would still come first in effective_user_agent.
    options.custom_user_agent.reset();
    options.fallback_agents = {std::string(net::kFallbackAgentBrowser), std::string(net::kFallbackAgentOwn)};
}

void set_avoided_family(DownloadOptions& options, std::string_view host, net::IpFamily family) {
    net::set_avoided_family(options.connection.avoided_families, host, family);
}

void clear_request_extras(DownloadOptions& options) {
    options.extras = RequestExtras{};
}

}  // namespace kzo::engine
