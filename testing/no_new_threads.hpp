#pragma once
// For a death-test child that must find no room for a new thread: the address space is capped just above
// what the process already maps, so the next thread's stack cannot be made. Ends the child with status 3
// when the cap cannot be set.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kzo::testing {

inline void leave_no_room_for_threads() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + 512 * 1024;
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
}

}  // namespace kzo::testing
