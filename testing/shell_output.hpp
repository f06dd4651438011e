#pragma once
// A test's shell command line (curl, openssl) and what it wrote to standard output.

#include <string>

namespace kzo::testing {

// Runs `command` through /bin/sh; its standard output, "" when it could not be started.
std::string shell_output(const std::string& command);

}  // namespace kzo::testing
