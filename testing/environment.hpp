#pragma once
// Environments for child processes, built from the test process's own without changing it.

#include <string>
#include <vector>

namespace kzo::testing {

// The current environment with the changes applied in order: "NAME=value" sets NAME, a bare "NAME" removes it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

}  // namespace kzo::testing
