#pragma once
// Runs a piece of a test as the unprivileged user "nobody", so that file permissions hold even when the
// tests run as root (root passes every permission check).

#include <functional>
#include <optional>
#include <string>

namespace kzo::testing {

// Runs `body` in a forked child that has switched to nobody (uid and gid 65534) and returns the text it
// produced; none when the child could not switch. The folders the body touches must let "others" in.
std::optional<std::string> run_as_nobody(const std::function<std::string()>& body);

}  // namespace kzo::testing
