#pragma once
// A helper fetch's failure, kept as it was until a window words it: the step's failure, the proxy its
// requests went through (none for a step on this computer only) and, where the words name it, the helper.
// The helpers window shows the name before the problem, the video, gallery and first-run setup windows in
// the advice, the update window not at all.

#include <optional>
#include <string>

#include "tools/helpers/install_error.hpp"

namespace kzo::app {

struct InstallFailure {
    tools::InstallError error;
    std::optional<std::string> name;  // the helper the words name; none where they name none
    std::optional<std::string> proxy;
};

struct Problem {
    std::string problem;
    std::optional<std::string> advice;
    bool operator==(const Problem&) const = default;
};

// The problem alone, without the name, in the interface language.
std::string install_failure_text(const InstallFailure& failure);
// The problem and its advice apart, in the interface language; advice names the helper, so a failure
// without a name has none.
Problem install_failure_problem(const InstallFailure& failure);
// "{problem}. {advice}", or the problem alone, in the interface language.
std::string install_failure_message(const InstallFailure& failure);

}  // namespace kzo::app
