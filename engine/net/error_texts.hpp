#pragma once
// The texts the windows show for the transport's failure records' parts, in the active interface language
// (a whole failure's: engine/net/transport_error.hpp). The English log texts are in engine/net/failure.hpp.

#include <optional>
#include <string>
#include <string_view>

#include "engine/net/failure.hpp"
#include "i18n/io_error_text.hpp"

namespace kzo::net {

// The catalogue context of every failure text.
inline constexpr std::string_view kFailureContext = i18n::kFailureContext;

std::string network_error_text(const HttpError& error);
// A look-up's failure as a transport failure's cause: an adapter's in its own words.
std::string lookup_failure_text(const LookupError& error);
std::string adapter_error_text(const AdapterError& error);
std::string cert_problem_text(const CertInfo* info, CertProblem problem);

// The text cut at its last " (os error N)" tail when it ends in ")", without the full stops at its end.
std::string shown_os_error_text(std::string_view text);

}  // namespace kzo::net
