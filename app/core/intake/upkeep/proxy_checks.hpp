#pragma once
// Two small proxy decisions of the per-pass intake: whether the system's (the browser's) proxy
// configuration applies to the program's own connections, and whether two proxy logins are the same.

#include <optional>
#include <string>

#include "model/settings.hpp"

namespace kzo::app {

// System mode: yes; script mode: no; a manual proxy: no when its address is usable, else as
// `proxy_from_browser`; no proxy (or an unknown mode): as `proxy_from_browser`.
bool follows_system_proxy(const model::Settings& settings);

struct ProxyLogin {
    std::string user;
    std::string password;
    bool operator==(const ProxyLogin&) const = default;
};

// Both absent, or both present with byte-equal user names and passwords.
bool same_proxy_login(const std::optional<ProxyLogin>& a, const std::optional<ProxyLogin>& b);

}  // namespace kzo::app
