#pragma once
// The phone page's files, packed into the program at build time from remote/page/.

#include <span>
#include <string_view>

namespace kzo::remote {

struct PageFile {
    std::string_view path;  // "/", "/app.js", ...
    std::string_view content_type;
    std::string_view bytes;
};

std::span<const PageFile> page_files();

}  // namespace kzo::remote
