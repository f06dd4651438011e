#pragma once
// One Click'n'Load form post, as the receiver hands it over: the site it names (Origin, else Referer), the
// per-site budget of ten posts a minute, the links of either form, the package name and passwords, and the
// one-line answer Click'n'Load pages expect.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::cnl {

struct CnlPost {
    std::vector<std::string> links;
    std::string package;
    std::vector<std::string> passwords;
    std::optional<std::string> site;
    bool operator==(const CnlPost&) const = default;
};

// True when the main window's queue took the post.
using CnlSink = std::function<bool(CnlPost)>;

inline constexpr std::size_t kMaxBody = 2'097'152;
inline constexpr std::size_t kMaxLinks = 500;
inline constexpr std::size_t kMaxSenders = 100;
inline constexpr std::size_t kPostsPerMinute = 10;

class PostLimiter {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    // Counts the post when its sender has room; false: refused.
    bool admit(const std::optional<std::string>& site, Instant now);

  private:
    std::mutex mutex_;
    std::map<std::optional<std::string>, std::vector<Instant>> senders_;
};

struct HttpAnswer {
    unsigned status = 200;
    std::string body;
    bool text = true;  // "content-type: text/plain; charset=utf-8"
    bool operator==(const HttpAnswer&) const = default;
};

// What the handler reads of a request.
struct FlashRequest {
    std::optional<std::string> origin;
    std::optional<std::string> referer;
    std::string body;
    // The sending socket belongs to another user of this computer.
    bool foreign_user = false;
};

enum class HeaderSite : std::uint8_t { Absent, Unusable, Site };
// The host of an http(s) Origin or Referer value; Unusable for anything else.
std::pair<HeaderSite, std::string> header_site(const std::optional<std::string>& value);

struct CnlShared {
    CnlSink sink;
    PostLimiter limiter;
    std::function<PostLimiter::Instant()> now = [] { return std::chrono::steady_clock::now(); };
};

// `route` is "add" or "addcrypted2".
HttpAnswer handle_flash_post(CnlShared& shared, std::string_view route, const FlashRequest& request);

}  // namespace kzo::cnl
