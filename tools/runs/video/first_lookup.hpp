#pragma once
// The look-up the video dialog made, handed to the download it starts: apart from the attempt that reads it,
// so that the requests that carry it stay light to include.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace kzo::tools {

// The look-up the video dialog made, shared with its task.
struct FirstLookupSlot {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable changed;
    int state = 0;  // 0 running, 1 done, else failed
    std::shared_ptr<const std::string> json;
    bool refused_with_cookies = false;
};

struct FirstLookup {
    std::string selector;
    std::string label;
    bool choice_flag = false;
    std::shared_ptr<FirstLookupSlot> slot;
};

}  // namespace kzo::tools
