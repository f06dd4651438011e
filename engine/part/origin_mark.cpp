#include "engine/part/origin_mark.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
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

// The scheme before "://", lower-cased; empty when the text is no such address.
std::string scheme_of(std::string_view address) {
    const auto end = address.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    std::string scheme;
    for (const char c : address.substr(0, end)) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        if (!ok) return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 ? scheme : std::string();
}

// A value never runs past its first line: a line break in it would start a line of its own.
std::string_view first_line(std::string_view text) {
    return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

// The source address without its login, or "about:internet" for what is not a download address.
std::string host_text(std::string_view address) {
    static constexpr std::string_view kKnown[] = {"ftp", "http", "ftps", "https", "ftpes"};
    const std::string scheme = scheme_of(address);
    if (std::find(std::begin(kKnown), std::end(kKnown), scheme) == std::end(kKnown)) return "about:internet";
    return without_user_info(address);
}

// Only a web page is told as the referrer.
std::optional<std::string> referrer_text(std::string_view page) {
    const std::string scheme = scheme_of(page);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return without_user_info(page);
}

void set_attribute(int fd, const char* name, std::string_view value) {
    const std::string_view line = first_line(value);
    (void)::fsetxattr(fd, name, line.data(), line.size(), 0);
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
        set_attribute(*fd, "user.xdg.origin.url", host_text(address));
        if (const auto page = referer ? referrer_text(*referer) : std::nullopt)
            set_attribute(*fd, "user.xdg.referrer.url", *page);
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
