#include "engine/part/origin_mark.hpp"

#include <sys/xattr.h>

#include <string>

namespace kzo::engine {

namespace {

// "scheme://user:pass@host/..." without "user:pass@"; the attribute is readable by anyone who can read
// the file.
std::string without_user_info(std::string_view address) {
    auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    std::size_t authority_start = scheme_end + 3;
    std::size_t authority_end = address.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos) authority_end = address.size();
    std::string_view authority = address.substr(authority_start, authority_end - authority_start);
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    std::string out(address.substr(0, authority_start));
    out += address.substr(authority_start + at + 1);
    return out;
}

void set_attribute(const std::filesystem::path& path, const char* name, std::string_view address) {
    const std::string value = without_user_info(address);
    (void)::setxattr(path.c_str(), name, value.data(), value.size(), 0);
}

}  // namespace

void mark_of_the_web(const std::filesystem::path& path, std::string_view address,
                     std::optional<std::string_view> referer) {
    if (!address.empty()) set_attribute(path, "user.xdg.origin.url", address);
    if (referer && !referer->empty()) set_attribute(path, "user.xdg.referrer.url", *referer);
}

}  // namespace kzo::engine
