#pragma once
// Why the proxy choice gave no route: the typed proxy, the script's run, or an HTTP proxy for FTP. Below both
// the proxy choice (engine/net/proxy) and the transport's failure records (engine/net/failure.hpp), which
// carry it whole until it is logged in English or shown in the interface language. A plain value.

#include <optional>
#include <string>

namespace kzo::net {

enum class PacErrorKind {
    RunnerFailed,  // the runner could not be started or broke off
    NoEntryPoint,  // the script defines no FindProxyForURL
    ScriptFailed,  // it does not compile or it threw
    TimedOut,      // still running at the deadline
    OutOfMemory,   // it reached the memory cap
};

struct PacError {
    PacErrorKind kind = PacErrorKind::ScriptFailed;
    std::string message;  // English: the script engine's message or the reason, for the log

    bool operator==(const PacError&) const = default;
};

// The user's text, in the active language.
std::string pac_error_text(const PacError& error);

enum class ProxyErrorKind {
    BadAddress,   // the typed proxy cannot be read
    CannotCarry,  // an HTTP proxy was chosen for FTP, which it cannot carry
    Script,       // the proxy script failed
};

struct ProxyError {
    ProxyErrorKind kind = ProxyErrorKind::BadAddress;
    std::string message;             // English, for the log
    std::optional<PacError> script;  // with Script

    bool operator==(const ProxyError&) const = default;
};

// The user's text, in the active language.
std::string proxy_error_text(const ProxyError& error);

// Whether asking again may choose otherwise: only a script run cut short by the moment (its runner, its
// deadline); a proxy that cannot be read or carry the address, or a script that fails, fails the same way.
bool may_choose_otherwise(const ProxyError& error);

}  // namespace kzo::net
