#pragma once
// Publishers' checksum lists ("<hex digest> [*]<name>" lines) and SHA-256 of bytes and files.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/helpers/install_error.hpp"

namespace kzo::tools {

using Digest = std::array<std::uint8_t, 32>;

// The digest of the first line naming exactly `name` with a 32-byte hex digest; lines that do not fit are
// skipped.
std::optional<Digest> find_checksum(std::string_view list, std::string_view name);

struct ReleaseFile {
    std::string name;
    std::string address;
};
// The address of the first file of that exact name, or Missing with the name.
std::expected<std::string, InstallError> find_asset(const std::vector<ReleaseFile>& files,
                                                    std::string_view name);

Digest sha256_bytes(std::string_view bytes);
std::expected<Digest, InstallError> sha256_file(const std::filesystem::path& path);
std::string digest_hex(const Digest& digest, std::size_t bytes = 32);

}  // namespace kzo::tools
