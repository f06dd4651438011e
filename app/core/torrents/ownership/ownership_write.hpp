#pragma once
// A new torrent download's first ownership record is written beside the loop. Until it is, its outcome waits
// in a cell under the download's token: a start, a recheck, a move or a removal of the download waits for
// it, and a failed write stops them with its failure, made a text where it is shown or logged.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/torrents/ownership/prepare_files.hpp"
#include "app/core/view/torrents/torrent_records.hpp"

namespace kzo::app {

// One record write's outcome: pending until it is set once; every set raises the version and wakes waiters.
class OwnershipWrite {
  public:
    enum class State { Pending, Written, Failed, Closed };
    struct Outcome {
        State state = State::Pending;
        // Failed: the writer's failure or "no data folder"; Closed: why.
        std::optional<engine::RunError> error;
        bool operator==(const Outcome&) const = default;
    };

    // Only the first outcome counts; a later one is dropped.
    void set(Outcome outcome);
    Outcome current() const;
    std::uint64_t version() const;
    // Blocks until the outcome is set; none when written, else why not.
    std::optional<engine::RunError> wait() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Outcome outcome_;
    std::uint64_t version_ = 0;
};

// The writes still running, by ownership token.
struct OwnershipWrites {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<OwnershipWrite>> pending;
};

// A fresh pending cell under the token; an older one under it is released.
std::shared_ptr<OwnershipWrite> register_ownership_write(OwnershipWrites& table, const std::string& token);
// Whatever the table holds under the token goes.
void forget_ownership_write(OwnershipWrites& table, const std::string& token);
// Waits for a write registered under the token: none when there is none or it was written, else why not.
std::optional<engine::RunError> await_ownership_write(OwnershipWrites& table, const std::string& token);

// What the record task needs, copied from the new list item.
struct NewOwnershipInput {
    PrepareRequest request;  // the ownership, the destination and the torrent's folder
    std::optional<std::filesystem::path> torrents_folder;
    std::vector<PathFacts> existing;  // what the add window found at the destination
};

// The task's side of a cell: closes it when dropped unset (a runtime stopped before the task ran), so no
// waiter waits for ever.
class OwnershipWriteSender {
  public:
    OwnershipWriteSender(std::shared_ptr<OwnershipWrite> cell, std::shared_ptr<OwnershipWrites> table,
                         std::string token);
    OwnershipWriteSender(OwnershipWriteSender&&) noexcept = default;
    OwnershipWriteSender& operator=(OwnershipWriteSender&&) = delete;
    ~OwnershipWriteSender();
    // Sets the outcome, then takes the table's entry out.
    void publish(OwnershipWrite::Outcome outcome);

  private:
    std::shared_ptr<OwnershipWrite> cell_;
    std::shared_ptr<OwnershipWrites> table_;
    std::string token_;
};

// Blocking: writes the first record (each claimed file there, or found by the add window, is protected; one
// found with its identity is allowed) and publishes written, or failed with "no data folder" or the writer's
// words.
void record_new_torrent_ownership(NewOwnershipInput input, OwnershipWriteSender sender);

}  // namespace kzo::app
