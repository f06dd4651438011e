#pragma once
// AES-128-CBC decryption of a received stream piece, in place, and the removal of its padding.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "tools/pieces/transfer_failure.hpp"

namespace kzo::tools {

// Decrypts `data` in place and drops the padding its last byte names (1 to 16); fails for an empty piece,
// one that is not whole blocks, or one the cipher refuses.
std::expected<void, transfer_failure::Undecryptable> decrypt_piece_data(
    std::vector<std::uint8_t>& data, const std::array<std::uint8_t, 16>& key,
    const std::array<std::uint8_t, 16>& iv);
// The key answer must be exactly 16 bytes; its length otherwise.
std::expected<std::array<std::uint8_t, 16>, transfer_failure::KeySize> key_from_answer(
    const std::vector<std::uint8_t>& body);

}  // namespace kzo::tools
