#pragma once
// How the user wants connections to reach the network: the connection layer's own form of the proxy
// setting, so that the settings (and the command line) can be turned into it.

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kzo::net {

// No proxy at all (also what "nothing chosen" means).
struct NoProxy {
    bool operator==(const NoProxy&) const = default;
};

// The proxy the desktop gives for each address (environment variables, then GNOME's settings).
struct SystemProxy {
    bool operator==(const SystemProxy&) const = default;
};

// A proxy the user typed.
struct ManualProxy {
    std::string url;                  // scheme, "://", host and port; a bare "host:port" reads as http
    std::optional<std::string> user;  // none: no login
    std::string password;             // empty when there is no user
    bool http = true;                 // used for http:// addresses
    bool https = true;                // used for https:// addresses

    bool operator==(const ManualProxy&) const = default;
};

class PacCache;

// A proxy auto-config script (its text, fetched beforehand and shared read-only) and the table its answers
// are kept in: its holder's (the fetched scripts'), none for a script handed in alone, whose answers are
// not kept. The table is no part of the choice: equal texts are equal scripts.
struct PacScript {
    std::shared_ptr<const std::string> script;
    std::shared_ptr<PacCache> answers = nullptr;

    bool operator==(const PacScript& other) const {
        if (script == other.script) return true;
        return script && other.script && *script == *other.script;
    }
};

using ProxyConfig = std::variant<NoProxy, SystemProxy, ManualProxy, PacScript>;

}  // namespace kzo::net
