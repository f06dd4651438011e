#include "engine/net/addresses/proxy_error.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::net {

std::string pac_error_text(const PacError& failure) {
    switch (failure.kind) {
        case PacErrorKind::RunnerFailed:
            return std::string(i18n::translate("The proxy script could not be run."));
        case PacErrorKind::NoEntryPoint:
            return std::string(i18n::translate("The proxy script has no FindProxyForURL function."));
        case PacErrorKind::TimedOut:
            return std::string(i18n::translate("The proxy script took too long to answer."));
        case PacErrorKind::OutOfMemory:
            return std::string(i18n::translate("The proxy script needed too much memory."));
        case PacErrorKind::ScriptFailed:
            break;
    }
    // An engine message that quotes an address is not shown (it may carry a login).
    if (failure.message.empty() || failure.message.find("://") != std::string::npos) {
        return std::string(i18n::translate("The proxy script failed."));
    }
    return i18n::format_named(i18n::translate("The proxy script failed: {reason}"),
                              {{"reason", failure.message}});
}

std::string proxy_error_text(const ProxyError& error) {
    switch (error.kind) {
        case ProxyErrorKind::BadAddress:
            return std::string(i18n::translate("The proxy address can't be read."));
        case ProxyErrorKind::CannotCarry:
            return std::string(i18n::translate("The chosen proxy can't carry FTP connections."));
        case ProxyErrorKind::Script:
            break;
    }
    return error.script ? pac_error_text(*error.script) : pac_error_text(PacError{});
}

bool may_choose_otherwise(const ProxyError& error) {
    if (error.kind != ProxyErrorKind::Script || !error.script) return false;
    return error.script->kind == PacErrorKind::RunnerFailed || error.script->kind == PacErrorKind::TimedOut;
}

}  // namespace kzo::net
