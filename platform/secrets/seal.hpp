#pragma once
// Sealing secrets for the current user: AES-256-GCM under a random per-user key kept in a 0600 file, so a
// sealed secret copied to another account or machine does not open. Sealing never falls back to clear text;
// every failure is an error the caller sees.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::platform {

enum class SealErrorKind {
    KeyUnavailable,  // the key file cannot be read or made (no config folder, permissions, disk)
    KeyDamaged,      // the key file exists but does not hold a key; it is left as it is
    Malformed,       // the sealed bytes are too short or of a version we do not know
    Rejected,        // authentication failed: changed bytes, or sealed under another key
    Crypto,          // the cipher library failed
};

struct SealError {
    SealErrorKind kind = SealErrorKind::Crypto;
    std::string text;
};

template <class T>
using SealResult = std::expected<T, SealError>;

// Sealed bytes: this version byte, a 12-byte random nonce, the ciphertext, the 16-byte tag.
inline constexpr std::uint8_t kSealVersion = 1;
inline constexpr std::size_t kSealNonceSize = 12;
inline constexpr std::size_t kSealTagSize = 16;
inline constexpr std::size_t kSealOverhead = 1 + kSealNonceSize + kSealTagSize;

class SealKey {
  public:
    static constexpr std::size_t kSize = 32;

    // Reads the key file, making it (and its folder, 0700) first when there is none. An existing file that
    // cannot be read or is damaged is an error and is never replaced.
    static SealResult<SealKey> open_or_create(const std::filesystem::path& file);
    // Reads the key file; a missing one is an error.
    static SealResult<SealKey> open(const std::filesystem::path& file);

    SealKey(const SealKey&) = default;
    SealKey& operator=(const SealKey&) = default;
    ~SealKey();

    // Each call draws a new nonce, so sealing one text twice gives different bytes.
    SealResult<std::string> seal(std::string_view plain) const;
    SealResult<std::string> unseal(std::string_view sealed) const;

  private:
    explicit SealKey(const std::array<std::uint8_t, kSize>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, kSize> bytes_{};
};

// $XDG_CONFIG_HOME/kivodownloadmanager/seal.key (through user_config_home); none without a home folder.
std::optional<std::filesystem::path> default_seal_key_path();
// Where seal_bytes and unseal_bytes find the key: the path given here, else the default. For tests; an
// empty optional goes back to the default.
void set_seal_key_path(std::optional<std::filesystem::path> file);
std::optional<std::filesystem::path> seal_key_path();

// Seal and unseal with the user's key at seal_key_path(). Sealing makes the key on first use; unsealing never
// makes one (a missing key opens nothing).
SealResult<std::string> seal_bytes(std::string_view plain);
SealResult<std::string> unseal_bytes(std::string_view sealed);

// Base64 with the standard alphabet and "=" padding. Decoding is strict: the length is a multiple of four,
// padding is present and canonical (unused bits zero), and any other character (white space too) is refused.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
// The same alphabet with the padding left out. `canonical` also refuses a lone last character and set bits
// past the last whole byte; without it those bits are dropped.
std::optional<std::string> base64_decode_unpadded(std::string_view text, bool canonical);

}  // namespace kzo::platform
