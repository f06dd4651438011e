#pragma once
// Environments for child processes, built from the test process's own without changing it.

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"

namespace kzo::testing {

// The current environment with the changes applied in order: "NAME=value" sets NAME, a bare "NAME" removes
// it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

// "NAME=value" entries as a child process's settings of those variables.
std::vector<platform::EnvChange> env_changes(const std::vector<std::string>& entries);

// Sets a variable of the test process itself (or removes it, without a value) for one scope, and puts
// the old value back at its end.
class ScopedVariable {
  public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kzo::testing
