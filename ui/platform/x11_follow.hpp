#pragma once
// Following the window a just opened program shows: the visible top-level windows of other processes whose
// title names a file, and the new one of them brought to the front once it appears.

#include <chrono>
#include <string>
#include <vector>

namespace kzo::ui::x11 {

struct NamedWindow {
    unsigned long window = 0;
    std::string title;  // as read, cut to its first 511 characters
    bool operator==(const NamedWindow&) const = default;
};

// The windows whose lower-cased title holds the name or its stem (the name without its last extension; a
// name whose only dot leads stays whole), in lower case; top of the stacking order first. Empty when the
// display cannot be opened.
std::vector<NamedWindow> find_windows_named(const std::string& display, const std::string& name);

struct FollowTimes {
    std::chrono::milliseconds poll{150};
    std::chrono::milliseconds pause{250};  // before the raise: the program may still be placing it
    std::chrono::milliseconds limit{8000};
};

// Polls for a window named after the file until one shows: the first that was not among `before` (or,
// when all were, the first, which already showed the file), brought to the front and logged; or logs that
// none came within the limit.
void follow_new_window(const std::string& display, const std::string& name,
                       const std::vector<NamedWindow>& before, FollowTimes times = {});

}  // namespace kzo::ui::x11
