#include "testing/installed.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kzo::testing {

namespace fs = std::filesystem;

bool program_installed(const fs::path& program) {
    struct stat st{};
    return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_program(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        if (program_installed(name)) return fs::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry would mean the current folder; tests never want a program from there.
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (program_installed(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace kzo::testing
