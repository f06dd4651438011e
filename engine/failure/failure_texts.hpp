#pragma once
// The texts of a download's failure: the English one the engine logs and the one the windows show in the
// active interface language. Both are the texts the failure's record always had (engine/net/failure.hpp,
// engine/net/error_texts.hpp); make them only where the failure is shown or logged.

#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/error_texts.hpp"

namespace kzo::engine {

std::string failure_log_text(const DownloadFailure& failure);
std::string failure_text(const DownloadFailure& failure, const net::ErrorTextOptions& options = {});

}  // namespace kzo::engine
