#pragma once
// What the browser handed over with a page (referer, origin, user agent, its cookies) turned into yt-dlp
// arguments, the cookies into a Netscape cookie file in the private scratch folder that lives as long as
// its owner.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/request.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {

struct BrowserData {
    std::vector<ipc::BrowserCookie> cookie_jar;
    std::optional<std::string> referer;
    std::optional<std::string> origin;
    std::optional<std::string> user_agent;
    std::optional<std::string> cookies;  // a Cookie header value
    bool private_window = false;
    bool operator==(const BrowserData&) const = default;
};
using LookupSource = BrowserData;

// Owns one written cookie file: removed when released (a failure to remove is ignored).
class CookieFile {
  public:
    explicit CookieFile(std::filesystem::path path) : path_(std::move(path)) {}
    CookieFile(CookieFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    CookieFile& operator=(CookieFile&& other) noexcept;
    CookieFile(const CookieFile&) = delete;
    CookieFile& operator=(const CookieFile&) = delete;
    ~CookieFile();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct RequestArgs {
    std::vector<std::string> args;
    std::optional<CookieFile> cookie_file;
};

// The header arguments, then "--cookies" and the file (or "--no-cookies-from-browser" for a private
// window without cookies). A Cookie header's cookies are written for the page's host only.
std::expected<RequestArgs, ProcError> write_cookie_file(const BrowserData& context, std::string_view address);
// The same, the file written into `folder` (for the tests).
std::expected<RequestArgs, ProcError> write_cookie_file_in(
    const BrowserData& context, std::string_view address, const std::optional<std::filesystem::path>& folder);

// The file's text, or none when no source of cookies applies.
std::optional<std::string> cookie_file_text(const BrowserData& context, std::string_view address);

std::optional<std::string> trimmed_text(const std::optional<std::string>& text);
bool is_cookie_field_safe(std::string_view text);

// The domain a Cookie header's cookies are written for: the video service's main domain for its hosts,
// the rest after "m." or "mobile.", else the host.
std::string header_cookie_domain(std::string_view host);

}  // namespace kzo::tools
