#pragma once
// The disk watch, a diagnostic mode: the window thread must never wait for the disk, so with it on every
// file call the window thread makes is counted and logged once per call text, with the program's own
// frames that made it. It works by pointing the libc entries of the loaded modules' global offset tables
// (the program's and the libraries', the C++ library's file system code among them) at wrappers that
// report the call and then make it. Off, nothing is installed.
//
// Also a test delay: every watched file call, on any thread, waits a given time (a slow disk).

#include <cstdint>
#include <string>
#include <string_view>

namespace kzo::platform {

struct DiskWatchOptions {
    bool log_window_calls = false;   // KZO_DISK_WATCH "1", or a test delay
    std::uint64_t slow_disk_ms = 0;  // KZO_TEST_SLOW_DISK
};

// Run once by the window start; true when at least one entry was pointed at a wrapper (else the watch is
// "not on this system").
bool install_disk_watch(const DiskWatchOptions& options);
// The calling thread is the window thread.
void mark_window_thread();
// From the main window's first frame on; before it the wrappers only pass calls on.
void activate_disk_watch();
// File calls the window thread made while the watch was active.
std::uint64_t window_file_calls();

// The program's own frames of a backtrace (one frame a line, "N: name"), two spaces before each; the watch
// itself left out; a text saying so when none is the program's.
std::string log_filter(std::string_view backtrace);

// KZO_TEST_FRAME_STATS is "1" in the test mode: the answer check logs frame statistics.
bool frame_stats_wanted();

}  // namespace kzo::platform
