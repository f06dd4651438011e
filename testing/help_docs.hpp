#pragma once
// The program's help pages in the source tree's docs/, with the anchors the site that shows them gives their
// headings: tests check that what a window's Help opens is there.

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/file_text.hpp"

namespace kzo::testing {

// "## Wake the computer to run a queue" gives "wake-the-computer-to-run-a-queue": the heading's text in lower
// case, blanks as "-", every other character but letters, digits, "-" and "_" dropped.
inline std::string heading_anchor(std::string_view heading) {
    const std::size_t text = heading.find_first_not_of('#');
    std::string out;
    for (char c : heading.substr(text == std::string_view::npos ? heading.size() : text)) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            out += '-';
    }
    while (out.starts_with('-')) out.erase(0, 1);
    return out;
}

inline std::filesystem::path help_page_path(std::string_view file) {
    return std::filesystem::path(KZO_SOURCE_DIR) / "docs" / std::string(file);
}

// The anchors of the page's headings (outside code blocks).
inline std::set<std::string> help_page_anchors(std::string_view file) {
    std::set<std::string> anchors;
    std::istringstream lines(read_file(help_page_path(file)));
    bool code = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("```")) code = !code;
        if (!code && line.starts_with('#')) anchors.insert(heading_anchor(line));
    }
    return anchors;
}

}  // namespace kzo::testing
