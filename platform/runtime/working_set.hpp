#pragma once
// Gives the process's working set back while nothing of it is needed (a window hidden to the tray): the
// heap's free pages go back to the system, and the code and read-only data of the program and every library
// it loaded leave its resident set. Those pages stay in the system's page cache, where the next touch finds
// them again with a minor fault and no read from disk. Memory only the process holds (its heap, stacks,
// written data, any page it copied on write, the GL driver's device and shared-memory maps) is never
// dropped, so nothing is lost and nothing goes to swap. It runs on the calling thread for a few
// milliseconds, holding the loader's list of objects (a library opened meanwhile waits), and fails by
// dropping less.

#include <cstddef>
#include <string>

namespace kzo::platform {

struct WorkingSetGiven {
    std::size_t file_bytes = 0;  // resident pages dropped
    std::size_t segments = 0;    // the objects' segments they lay in
    // For the log: "N KiB of code and data in M segments".
    std::string text() const;
};

WorkingSetGiven empty_working_set();

}  // namespace kzo::platform
