#pragma once
// Reading the places file the window program's test mode writes for a window: one line per node, its text
// first and its rectangle (left, top, right, bottom in the window's pixels) as the line's last four numbers.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/fs_helpers.hpp"

namespace kzo::testing {

// The middle of the first node whose line begins with `start` and holds `part`.
inline std::optional<std::pair<int, int>> node_middle(const std::filesystem::path& places,
                                                      std::string_view start, std::string_view part = "") {
    const std::string text = platform::read_file(places).value_or("");
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(start) || line.find(part) == std::string::npos) continue;
        int box[4] = {};
        std::size_t from = line.size();
        for (int k = 3; k >= 0; --k) {
            const std::size_t space = line.rfind(' ', from - 1);
            if (space == std::string::npos) return std::nullopt;
            box[k] = std::atoi(line.c_str() + space + 1);
            from = space;
        }
        return std::make_pair((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    }
    return std::nullopt;
}

}  // namespace kzo::testing
