/*
 * Answers a lone version or help option, and treats any other command line as a usage error.
 */
#include "platform/runtime/program_stub.hpp"

#include <cstdio>
#include <cstring>

#include "platform/runtime/version.hpp"

namespace kzo::platform {

int answer_version_or_usage(const char* program, const char* usage_line, int argc, char** argv,
                            const char* help) {
    // argv[1] is read only when argc is 2, so "--help extra" (argc 3) gets the usage line on
    // stderr and status 2.
    bool one = argc == 2;
    if (one && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("%s %s\n", program, kVersion);
        return 0;
    }
    bool asks = one && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fprintf(asks ? stdout : stderr, "%s\n", usage_line);
    if (asks && help) std::fputs(help, stdout);
    return asks ? 0 : 2;
}

}  // namespace kzo::platform
