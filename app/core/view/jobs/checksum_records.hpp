#pragma once
// What the Verify checksum window reads and hands back: one check's outcome, written once by the core's
// worker and read every frame by the window, what the window opens with for a download, and its answer.
// The hashing and the answer's applying are the core's (app/core/intake/upkeep/checksum_check.hpp).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/hash.hpp"
#include "model/item.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// One check's outcome, written once by its worker and read every frame by its window.
class ChecksumCheck {
  public:
    enum class State : std::uint8_t { Running, Done, Failed };
    struct Outcome {
        State state = State::Running;
        std::vector<std::uint8_t> digest;  // Done
        platform::IoError error;           // Failed: the read's failure
    };
    Outcome outcome() const;
    void finish(Outcome outcome);

    // Set by the window when it closes while this check runs: the worker then posts a notice.
    std::atomic<bool> notify{false};
    // Set when the window replaced or dropped this check: the worker stops at its next piece.
    std::atomic<bool> dropped{false};

  private:
    mutable std::mutex mutex_;
    Outcome outcome_;
};

// What a Verify checksum window opens with for a download: its stored checksum as "sha256:<hex>", and its
// file when the download is complete.
struct ChecksumSeed {
    std::uint64_t id = 0;
    std::string expected;
    std::optional<std::filesystem::path> file;
};
ChecksumSeed checksum_state(const model::Item& item);

// A closed window's answer: the typed checksum, and whether its check found the file matching it (which
// forgets the download's earlier checksum warning).
struct ChecksumAnswer {
    std::uint64_t id = 0;
    model::Hash checksum;
    bool verified = false;
    bool operator==(const ChecksumAnswer&) const = default;
};

}  // namespace kzo::app
