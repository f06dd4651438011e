#pragma once
// The texts of a download's failure: the English one the engine logs and the one the windows show in the
// active interface language. Both are the texts the failure's record always had; the transport's records say
// theirs (engine/net/transport_error.hpp). Make them only where the failure is shown or logged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/error_texts.hpp"

namespace kzo::engine {

struct ErrorTextOptions {
    // The system allows long paths (changes the path-too-long text and its limit). Linux always does: only a
    // name's 255 bytes bind, so that is what a caller that says nothing gets.
    bool long_paths = true;
};

// English (engine/failure/log_texts.cpp).
std::string failure_log_text(const DownloadFailure& failure);
std::string fmt_site_error(const SiteError& error);
std::string fmt_service_fault(const ServiceFault& fault);
std::string catalogue_message_log_text(const CatalogueMessage& message);
// The sentence a fault is logged with, "{name}" (a file) or "{service}" standing for its text as
// `service_fault_values` gives it; the catalogue translates it where it is shown. None for the service's own
// words (Other without a reason), which are the text as it came.
std::optional<std::string_view> service_fault_source(const ServiceFault& fault);
std::string_view service_reason_source(ServiceReason reason);
std::vector<std::pair<std::string, std::string>> service_fault_values(const ServiceFault& fault);
std::string fmt_zip_fault(const ZipFault& fault);
// A ZIP compression method's name ("Deflate64", "LZMA", ...), or "#" and its number for one without a name.
std::string zip_method_name(std::uint16_t method);
// "<side file>: <why>", as the resume state reader failed; what follows "cannot resume: " in a BadState's.
std::string fmt_resume_state_error(const ResumeStateError& error);
std::string fmt_bad_state(const fail::BadState& state);
// The English sources of the program's own words in these texts, which the shown ones translate: none for
// a side file's fault worded by the system or the JSON reader, nor for a BadState of its side file.
std::string_view resume_fault_source(ResumeStateFault fault);
std::string_view bad_state_source(BadStateWhy why);
std::string_view drive_gap_source(DriveGap gap);
// "1023 bytes", "1.50 KB", "15.3 MB", "153 GB" (steps of 1024, up to PB).
std::string human_size(std::uint64_t bytes);

// In the interface language (engine/failure/shown_texts.cpp).
std::string failure_text(const DownloadFailure& failure, const ErrorTextOptions& options = {});
std::string service_fault_text(std::string_view service, const ServiceFault& fault);
std::string catalogue_message_text(const CatalogueMessage& message);

}  // namespace kzo::engine
