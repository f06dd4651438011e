#pragma once
// A notice from a thread that holds no reference to the window (upkeep/worker_notices.hpp queues them), as
// the intake shows it.

#include <string>

namespace kzo::app {

struct WorkerNotice {
    std::string title;  // English; translated when shown
    std::string text;   // already translated and filled in by the poster
    bool operator==(const WorkerNotice&) const = default;
};

}  // namespace kzo::app
