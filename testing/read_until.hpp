#pragma once
// Servers write their logs after the answer has gone out, so a test that looks right after its request may
// read one line short. This reads again until what it wants is there, or the limit has passed.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kzo::testing {

// The last reading of `read`: the first one of which `done` holds, or the one at `limit`.
inline std::string read_until(const std::function<std::string()>& read,
                              const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string text = read();
    while (!done(text) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = read();
    }
    return text;
}

}  // namespace kzo::testing
