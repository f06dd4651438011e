#pragma once
// The JSON reader's error as a window shows it: the reader's sentence in the interface language, the values
// it names and its place as they were; a message of its own as it was said.

#include <string>

#include "json/error.hpp"

namespace kzo::engine {

std::string json_error_text(const json::Error& error);

}  // namespace kzo::engine
