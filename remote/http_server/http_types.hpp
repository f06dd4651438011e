#pragma once
// The request and answer records of the HTTP layer (no Asio here: the codec file includes Boost's).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::http_server {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RequestHead {
    std::string method;  // as sent, e.g. "GET"
    std::string target;  // as sent, e.g. "/api/texts?lang=de"
    std::string path;    // the target before "?"; empty counts as "/"
    std::string query;   // after "?", without it
    // The authority of a target sent as a whole address ("https://name:port/path", user details
    // included), which stands for the Host header; none for a target that is only a path.
    std::optional<std::string> authority;
    Headers headers;  // in arrival order, names as sent
    bool has_body = false;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string_view> header(std::string_view name) const;
};

struct Request {
    RequestHead head;
    std::string body;
};

struct Response {
    unsigned status = 200;
    Headers headers;
    std::string body;

    // Replaces every header of that name (ASCII case ignored) with one of this value, at the end.
    void set(std::string_view name, std::string value);
};

// A plain-text answer of the framework's kind.
Response text_response(unsigned status, std::string text);

}  // namespace kzo::http_server
