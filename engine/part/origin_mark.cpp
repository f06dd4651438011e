#include "engine/part/origin_mark.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

void set_attribute(int fd, const char* name, std::string_view address) {
    const std::string value = without_user_info(address);
    (void)::fsetxattr(fd, name, value.data(), value.size(), 0);
}

}  // namespace

void mark_of_the_web(const platform::OpenedFolder& folder, const std::string& name, std::string_view address,
                     std::optional<std::string_view> referer) {
    // Through the file's own descriptor: a link put at the name or in place of a folder on the way since
    // the check is never followed to a file elsewhere. O_NONBLOCK keeps a pipe at the name from holding us.
    auto fd = folder.open_file(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!fd) return;
    struct stat st {};
    if (::fstat(*fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (!address.empty()) set_attribute(*fd, "user.xdg.origin.url", address);
        if (referer && !referer->empty()) set_attribute(*fd, "user.xdg.referrer.url", *referer);
    }
    ::close(*fd);
}

void mark_of_the_web(const std::filesystem::path& path, std::string_view address,
                     std::optional<std::string_view> referer) {
    auto folder = platform::OpenedFolder::open(path.parent_path());
    if (!folder) return;
    mark_of_the_web(*folder, path.filename().string(), address, referer);
}

}  // namespace kzo::engine
