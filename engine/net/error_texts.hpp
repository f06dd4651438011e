#pragma once
// The texts the windows show for a failure, in the active interface language. The engine's own English log
// texts are in engine/net/failure.hpp.

#include <optional>
#include <string>
#include <string_view>

#include "engine/net/failure.hpp"

namespace kzo::net {

// The catalogue context of every failure text.
inline constexpr std::string_view kFailureContext = "failure";

struct ErrorTextOptions {
    // The system allows long paths (changes the path-too-long text and its limit). Linux always does: only a
    // name's 255 bytes bind, so that is what a caller that says nothing gets.
    bool long_paths = true;
};

std::string download_error_text(const DownloadError& error, const ErrorTextOptions& options = {});
std::string network_error_text(const HttpError& error);
std::string adapter_error_text(const AdapterError& error);
std::string service_fault_text(std::string_view service, const ServiceFault& fault);
std::string cert_problem_text(const CertInfo* info, CertProblem problem);

// The text cut at its last " (os error N)" tail when it ends in ")", without the full stops at its end.
std::string shown_os_error_text(std::string_view text);

}  // namespace kzo::net
