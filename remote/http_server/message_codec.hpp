#pragma once
// Boost.Beast's HTTP/1.1 parser and serializer behind a small interface, in a file of their own: Boost.Asio,
// which Beast includes, cannot share a translation unit with standalone Asio.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::http_server {

struct RequestHead;
struct Response;

class RequestParser {
  public:
    enum class Status { NeedMore, HeadDone, Done, BodyLimit, HeadLimit, Bad };
    explicit RequestParser(std::size_t head_limit);
    ~RequestParser();
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    // Feeds bytes; `used` is how many it took. Before start_body it stops after the head.
    Status put(std::string_view bytes, std::size_t& used);
    Status put_eof();
    bool head_done() const;
    bool done() const;
    bool keep_alive() const;
    std::optional<std::uint64_t> content_length() const;
    RequestHead head() const;
    // Reads the body from now on, refusing more than `limit` bytes.
    void start_body(std::size_t limit);
    std::string take_body();
    const std::string& error_text() const { return error_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

std::string serialize_response(const Response& response, bool head_only, bool close);

}  // namespace kzo::http_server
