#pragma once
// A file's text written (made runnable by its owner when asked, as the fake programs are) and read back
// whole by the platform's tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kzo::platform::test_helpers {

inline void write_file(const std::filesystem::path& p, const std::string& text, bool executable = false) {
    std::ofstream(p) << text;
    if (executable)
        std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kzo::platform::test_helpers
