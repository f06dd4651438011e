#pragma once
// A whole file's bytes read and written by tests that set up or check files around the code they test.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace kzo::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` as the whole file, its folders made first.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace kzo::testing
