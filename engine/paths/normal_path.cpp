#include "engine/paths/normal_path.hpp"

#include <system_error>

namespace kzo::engine {

std::filesystem::path table_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Without a working folder the path is kept as given; it still compares equal to itself.
    if (ec) full = path;
    return full.lexically_normal();
}

}  // namespace kzo::engine
