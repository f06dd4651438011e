/*
 * Runs a command with popen, gathers its output in blocks of up to 4096 bytes until end of file,
 * then reaps it.
 */
#include "testing/shell_output.hpp"

#include <array>
#include <cstdio>

namespace kzo::testing {

std::string shell_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

}  // namespace kzo::testing
