#pragma once
// The endpoint file ipc.json: where a running main program listens and which token it wants.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ipc {

struct Endpoint {
    std::uint16_t port = 0;
    std::string token;
    std::uint32_t pid = 0;
    bool operator==(const Endpoint&) const = default;
};

// The most ipc.json may hold; its one line is under a hundred bytes.
inline constexpr std::uint64_t kMostEndpointFileBytes = 64 << 10;

// data_folder() + "ipc.json", or none without a data folder.
std::optional<std::filesystem::path> endpoint_file_path();

// {"port":N,"token":"...","pid":N} with no blanks and no line break.
std::string serialize_endpoint(const Endpoint& endpoint);

// Strict read of the file's bytes; a byte-order mark is refused. The error is the reader's text,
// naming the record "struct Endpoint".
std::expected<Endpoint, std::string> deserialize_endpoint(std::string_view bytes);

// 64 lowercase hexadecimal digits from 32 bytes of the system's random generator.
std::string make_token();

}  // namespace kzo::ipc
