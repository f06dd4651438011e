#pragma once
// Hashing while writing: digests fed with a file's bytes as a single connection writes them in order, so
// the finished file need not be read again. A write anywhere else spoils them, and the caller falls back
// to reading the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/part/checksum.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::engine {

class StreamDigest {
  public:
    explicit StreamDigest(const std::vector<HashAlgo>& algos);

    // Feeds the first `length` bytes of the file at `path`: what was written before a stop.
    std::expected<void, platform::IoError> feed_prefix(const std::filesystem::path& path,
                                                       std::uint64_t length);
    // A finished write at `offset`: fed when it starts where the bytes fed so far end, else spoils the
    // digests.
    void wrote(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool usable() const;
    // The digests, in the order of the algorithms, when exactly the file's `size` bytes were fed in order;
    // none otherwise. The digests are spent either way.
    std::optional<std::vector<std::vector<std::uint8_t>>> finish(std::uint64_t size);

  private:
    mutable std::mutex mutex_;
    std::vector<Hasher> hashers_;
    std::uint64_t fed_ = 0;
    bool spoilt_ = false;
};

}  // namespace kzo::engine
