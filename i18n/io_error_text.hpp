#pragma once
// A file or socket error's words where a person reads them: the program's own sentence in the interface
// language, the system's words as they came.

#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::i18n {

// The catalogue context of every failure text.
inline constexpr std::string_view kFailureContext = "failure";

// The sentence translated and filled, its worded values translated too.
std::string io_reason_text(const platform::IoReason& reason);
// The error's reason translated and filled, else its text.
std::string io_error_text(const platform::IoError& error);

}  // namespace kzo::i18n
