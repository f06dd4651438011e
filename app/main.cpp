// kivodownloadmanager: nothing but its version and usage until its parts are wired in.
#include <cstdio>
#include <cstring>

#include "platform/version.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("kivodownloadmanager %s\n", kzo::kVersion);
        return 0;
    }
    std::fprintf(argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr,
                 "Usage: kivodownloadmanager [--version]\n");
    return (argc == 2 && std::strcmp(argv[1], "--help") == 0) ? 0 : 2;
}
