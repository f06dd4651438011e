#pragma once
// Our stand-in for the five debrid services: one TLS server on 127.0.0.1 that serves each service under its
// prefix ("/realdebrid/", "/alldebrid/", "/premiumize/", "/torbox/", "/megadebrid/"), with a scripted
// sequence of answers per path and a record of every request, so that tests check what the program sent,
// where its credential went and in which order. Its certificate comes from our own test authority.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::testing {

struct FakeAnswer {
    std::uint16_t status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::optional<std::chrono::milliseconds> delay = std::nullopt;
    // The head announces the body, then the connection closes without it.
    bool cut = false;
};

struct FakeRequest {
    std::string method;
    std::string path;                                 // without the query
    std::string target;                               // with the query, as sent
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;                                 // empty for a multipart form
    std::multimap<std::string, std::string> parts;    // a multipart form's fields by name

    std::optional<std::string> header(std::string_view name) const;
};

class FakeDebrid {
  public:
    // Makes the certificates in `dir` (it must exist) and starts the server.
    static std::expected<std::unique_ptr<FakeDebrid>, std::string> start(const std::filesystem::path& dir);
    ~FakeDebrid();
    FakeDebrid(const FakeDebrid&) = delete;
    FakeDebrid& operator=(const FakeDebrid&) = delete;

    // The n-th request for `path` gets the n-th answer; the last one repeats. Unscripted paths get 404.
    void script(std::string path, std::vector<FakeAnswer> answers);
    void answer(std::string path, FakeAnswer answer) { script(std::move(path), {std::move(answer)}); }

    // "https://127.0.0.1:<port>": the base the programs take in KZO_TEST_DEBRID.
    std::string base() const;
    const std::filesystem::path& ca_file() const;
    std::vector<FakeRequest> requests() const;
    std::size_t hits(std::string_view path) const;

  private:
    struct State;
    FakeDebrid() = default;
    std::unique_ptr<State> state_;
};

}  // namespace kzo::testing
