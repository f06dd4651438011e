#pragma once
// A small verifier of detached OpenPGP signatures (version 4 packets) over a byte string, against one
// built-in, trusted key block: RSA PKCS#1 v1.5 and Ed25519 (legacy EdDSA over the digest bytes), SHA-256
// or SHA-512, through OpenSSL. It answers true or false and never says why; every input is outside data
// and read strictly. No GnuPG is involved.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::tools {

// `key_block`: an armoured public key block; `signature`: armoured or binary. `now`: Unix seconds, for
// signature expiry.
bool verify_openpgp(std::string_view key_block, std::string_view data, std::string_view signature,
                    std::int64_t now);

// The inner steps, for the tests.
std::optional<std::string> dearmour(std::string_view input, std::string_view label);
struct Packet {
    std::uint8_t tag = 0;
    std::string body;
};
std::optional<std::vector<Packet>> read_packets(std::string_view bytes);

}  // namespace kzo::tools
