#pragma once
// Joins a stream's pieces into "<output>.kzo.part" while they arrive: each piece as soon as every one
// before it is on disk, its bytes handed to the disk at once, so that the end of the run only appends the
// last pieces and waits for little.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::tools {

// Why a join failed: the system's failure on the part file or on a piece's file.
struct JoinFailure {
    std::string file;  // the piece file's name; empty: the part file
    platform::IoError error;
};
// "000001: No such file or directory", or the part file's failure alone; the system's words as they came,
// a sentence of the program's own worded where shown.
engine::RunError join_failure_error(const JoinFailure& failure);
// Its English.
std::string join_failure_text(const JoinFailure& failure);

class PiecesJoiner {
  public:
    PiecesJoiner(std::filesystem::path folder, std::filesystem::path output, std::uint64_t count);
    // A joiner that did not finish removes its part file: the pieces are still there to join.
    ~PiecesJoiner();
    PiecesJoiner(const PiecesJoiner&) = delete;
    PiecesJoiner& operator=(const PiecesJoiner&) = delete;

    // Appends the pieces now on disk that follow the joined ones. Returns at once while another thread
    // appends; a failure only starts the join over in finish.
    void advance();
    // Appends the rest, syncs, renames the part file over the output and removes the folder; the joined
    // size, or the error (the part file and the folder then stay).
    std::expected<std::uint64_t, JoinFailure> finish();

  private:
    // Appends pieces from next_ on while they exist (all: each must); needs the lock.
    std::expected<void, JoinFailure> append(bool all);
    void close_part();

    std::filesystem::path folder_;
    std::filesystem::path output_;
    std::filesystem::path part_;
    std::uint64_t count_;
    std::mutex mutex_;
    int fd_ = -1;
    std::uint64_t next_ = 0;  // the first piece not yet joined
    std::uint64_t size_ = 0;  // bytes joined
    bool failed_ = false;     // an append went wrong: finish joins from the start
    bool finished_ = false;
};

}  // namespace kzo::tools
