#pragma once
// One HTTP/1.1 request read with Boost.Beast's parser, kept apart from the Asio socket code (Beast brings
// Boost's Asio, the receiver uses the standalone one).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::cnl {

// The request head (request line and header fields) may not exceed this.
inline constexpr std::size_t kMaxHead = 16 * 1024;

class RequestReader {
  public:
    enum class State { NeedMore, Done, TooLarge, HeadTooLarge, Bad };
    // The body may not exceed `body_limit` bytes; a longer announced body is refused before it is read.
    explicit RequestReader(std::size_t body_limit);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Bytes as they arrive, in any pieces; what the parser cannot take yet is kept for the next piece.
    State feed(std::string_view bytes);
    bool head_done() const;
    const std::string& method() const { return method_; }
    const std::string& path() const { return path_; }  // without the query
    const std::optional<std::string>& origin() const { return origin_; }
    const std::optional<std::string>& referer() const { return referer_; }
    const std::string& body() const { return body_; }

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    std::string unread_;
    std::string method_, path_, body_;
    std::optional<std::string> origin_, referer_;
};

}  // namespace kzo::cnl
