#pragma once
// Checksums: the five algorithms, the checksum record of the side file and the options, the parser of
// typed checksums, and hashing of whole files.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "json/codec.hpp"
#include "json/enumeration.hpp"
#include "json/record.hpp"
#include "model/item.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::engine {

// One checksum record for the list file, the side file and the options.
using HashAlgo = model::HashAlgo;
using HashOrigin = model::HashOrigin;
using Hash = model::Hash;  // `value` holds the digest's bytes

// The checksum record of the resume side file and of the options.
using Saved = Hash;

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512".
std::string_view hash_display_name(HashAlgo algo);
// 4, 16, 20, 32, 64 bytes.
std::size_t digest_length(HashAlgo algo);

// A checksum as people type it: "sha-256: AB12...", "md5=...", or bare hex whose length picks the
// algorithm. The origin is `User`. None for an unknown name, a length that does not fit, or anything that
// is not hex in pairs.
std::optional<Hash> parse_checksum(std::string_view text);

// Lower-case hexadecimal.
std::string to_hex(std::span<const std::uint8_t> bytes);
std::string to_hex(std::string_view bytes);

// An incremental digest: CRC32 (IEEE, big-endian bytes) or a crypto-library digest.
class Hasher {
  public:
    explicit Hasher(HashAlgo algo);
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;
    ~Hasher();

    HashAlgo algo() const { return algo_; }
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the hasher is spent afterwards.
    std::vector<std::uint8_t> finish();

  private:
    struct Evp;
    HashAlgo algo_;
    std::uint32_t crc_ = 0;
    std::unique_ptr<Evp> evp_;
};

// Reads in pieces of this size; each piece read is added to the progress counter.
inline constexpr std::size_t kHashReadSize = 1 << 20;

std::expected<std::vector<std::uint8_t>, platform::IoError> hash_file(
    const std::filesystem::path& path, HashAlgo algo, std::atomic<std::uint64_t>* progress = nullptr);
std::expected<std::string, platform::IoError> hash_file_hex(const std::filesystem::path& path, HashAlgo algo,
                                                            std::atomic<std::uint64_t>* progress = nullptr);
// Several digests in one read, in the order of `algos`.
std::expected<std::vector<std::vector<std::uint8_t>>, platform::IoError> hash_file_multi(
    const std::filesystem::path& path, const std::vector<HashAlgo>& algos,
    std::atomic<std::uint64_t>* progress = nullptr);

// Checks the finished file against the expected checksum. A match gives none. A mismatch of a user or
// published checksum fails with ChecksumMismatch (the display name); a server's checksum only warns:
// its algorithm comes back for the caller to log and show.
std::expected<std::optional<HashAlgo>, engine::DownloadFailure> verify_file(
    const std::filesystem::path& path, const Hash& expected, std::atomic<std::uint64_t>* progress = nullptr);

// Checks digests already computed (in the order of `expected`) the same way: the first user or published
// mismatch fails; otherwise a mismatching server checksum's algorithm comes back.
std::expected<std::optional<HashAlgo>, engine::DownloadFailure> check_digests(
    const std::vector<Hash>& expected, const std::vector<std::vector<std::uint8_t>>& digests);
// verify_file for several checksums (a user's and the server's) in one read of the file.
std::expected<std::optional<HashAlgo>, engine::DownloadFailure> verify_file_multi(
    const std::filesystem::path& path, const std::vector<Hash>& expected,
    std::atomic<std::uint64_t>* progress = nullptr);

// The log line of a server checksum that did not match.
std::string server_checksum_warning(HashAlgo algo);

}  // namespace kzo::engine
