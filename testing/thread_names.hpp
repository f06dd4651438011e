#pragma once
// This process's threads by the names they gave themselves (platform/runtime/thread.hpp), for tests that a
// component's owner leaves none of its threads behind.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kzo::testing {

// The threads running now whose name begins with `prefix`.
inline std::size_t threads_named(std::string_view prefix) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.starts_with(prefix)) ++count;
    }
    return count;
}

}  // namespace kzo::testing
