// The remote control's door alone: kzo_bench_remote_door [crowd] [rounds] [program], the program of this
// build by default (another build's for a comparison). The doors benchmark calls remote_door_timing itself.
#include <cstdio>
#include <cstdlib>

#include "bench/doors/remote_door.hpp"

int main(int argc, char** argv) {
    const std::size_t crowd = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    auto timing =
        kzo::bench::remote_door_timing(std::string(KZO_BIN_DIR) + "/kivodownloadmanager", crowd, rounds);
    if (!timing) {
        std::fprintf(stderr, "remote door: %s\n", timing.error().c_str());
        return 1;
    }
    std::printf("%s\n", kzo::bench::remote_door_line(*timing).c_str());
    return 0;
}
