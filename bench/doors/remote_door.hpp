#pragma once
// The phone remote's part of the doors benchmark: a good client's request time at the remote control's
// HTTPS door of the real headless program, alone and with a crowd of silent and slow connections.

#include <cstddef>
#include <expected>
#include <string>

namespace kzo::bench {

struct DoorTiming {
    std::string door;
    double alone_ms = 0;    // mean of the good requests without the crowd
    double crowded_ms = 0;  // mean with it
    double worst_ms = 0;    // the slowest with it
    int failed = 0;         // good requests with the crowd that got no answer within 5 s
    int rounds = 0;
    std::size_t crowd = 0;  // silent connections, and as many slow ones
};

// Starts `program` headless on a data folder of its own, the remote control on a loopback port, and times
// `rounds` good requests (a new connection each) alone, then with the crowd; stops it again.
std::expected<DoorTiming, std::string> remote_door_timing(const std::string& program, std::size_t crowd = 100,
                                                          int rounds = 20);

// "remote door: ..." as the benchmark prints it.
std::string remote_door_line(const DoorTiming& timing);

}  // namespace kzo::bench
