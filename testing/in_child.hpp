#pragma once
// A piece of a test run in a forked child under a deadline, for a step that must never wait (an open of a
// named pipe nobody reads): a child still running at the deadline is killed, so a step that blocks fails its
// test instead of hanging the whole run. Nothing it does in memory reaches the test's process.

#include <chrono>
#include <functional>
#include <string>

namespace kzo::testing {

struct ChildRun {
    bool finished = false;  // false: killed at the deadline (or never started)
    std::string text;       // what the body gave back, when it finished
};

// Runs `body` in a forked child and hands back its text. The deadline guards against a hang only; a body
// that returns is never timed.
ChildRun run_in_child(const std::function<std::string()>& body,
                      std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace kzo::testing
