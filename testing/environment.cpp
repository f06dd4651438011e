/*
 * Builds edited copies of the process's environment for children, splits entries into name and
 * value, and offers a guard that changes the live environment and restores it.
 */
#include "testing/environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kzo::testing {

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& change : changes) {
        std::string_view name = name_of(change);
        // Dropping the name first lets the last change win: A=1 then A=2 leaves one entry, A=2,
        // and a bare A after them leaves none.
        std::erase_if(env, [&](const std::string& entry) { return name_of(entry) == name; });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<platform::EnvChange> env_changes(const std::vector<std::string>& entries) {
    std::vector<platform::EnvChange> changes;
    for (const std::string& entry : entries) {
        const std::size_t eq = entry.find('=');
        changes.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    return changes;
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied before the change, as setenv may invalidate what getenv returned. An empty old_ means
    // the variable did not exist, so the destructor removes it.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedVariable::~ScopedVariable() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace kzo::testing
