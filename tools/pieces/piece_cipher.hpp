#pragma once
// AES-128-CBC decryption of a received stream piece, in place, and the removal of its padding.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kzo::tools {

inline constexpr const char* kUndecryptable = "the piece can't be decrypted";

// Decrypts `data` in place and drops the padding its last byte names (1 to 16); fails with
// "the piece can't be decrypted" for an empty piece or one that is not whole blocks.
std::expected<void, std::string> decrypt_piece_data(std::vector<std::uint8_t>& data,
                                                    const std::array<std::uint8_t, 16>& key,
                                                    const std::array<std::uint8_t, 16>& iv);
// The key answer must be exactly 16 bytes: "the key is {length} bytes, not 16" otherwise.
std::expected<std::array<std::uint8_t, 16>, std::string> key_from_answer(
    const std::vector<std::uint8_t>& body);

}  // namespace kzo::tools
