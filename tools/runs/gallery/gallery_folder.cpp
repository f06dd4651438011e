#include "tools/runs/gallery/gallery_folder.hpp"

#include <string_view>

#include "engine/naming/file_name.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

std::string gallery_folder_name(const net::Url& address) {
    std::string host = address.host();
    while (host.starts_with("www.")) host.erase(0, 4);
    if (host.empty()) host = "gallery";
    std::string part;
    const std::string& path = address.path();
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    if (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        // The segment is cut out before it is decoded, so an encoded slash ("%2F") does not split
        // it.
        part = platform::percent_decoded(std::string_view(path).substr(start, end - start));
        for (char& c : part)
            if (c == '_') c = ' ';
    }
    return engine::safe_file_name(part.empty() ? host : host + " - " + part);
}

}  // namespace kzo::tools
