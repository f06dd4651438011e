#include "tools/helpers/cookie_args.hpp"

namespace kzo::tools {

std::vector<std::string> without_cookie_args(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--cookies" || args[i] == "--cookies-from-browser") {
            ++i;  // its value goes with it; a last option goes alone
            continue;
        }
        if (args[i] != "--no-cookies-from-browser") kept.push_back(args[i]);
    }
    kept.emplace_back("--no-cookies-from-browser");
    return kept;
}

}  // namespace kzo::tools
