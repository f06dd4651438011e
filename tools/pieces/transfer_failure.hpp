#pragma once
// Why a download in pieces, one of its requests or one of its files came to nothing: a value from where it
// happens (a connection's worker, the blocking pool, the join) until the run's log line is written in the
// interface language of that moment or its failure is kept as a run's, worded where it is shown.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"
#include "tools/pieces/pieces_join.hpp"

namespace kzo::tools {

// What a request or a file was for: "the piece", "the file" (a gallery's), "the key".
enum class Fetched : std::uint8_t { Piece, File, Key };

namespace transfer_failure {
struct Engine {  // the client, the connection or the answer's transport, in the engine's words
    engine::DownloadFailure failure;
};
struct NotWebAddress {};
struct RedirectNowhere {};
struct TooManyRedirects {};
struct Answered {  // an answer that is no success
    std::uint16_t status = 0;
};
struct BotCheck {  // the site's bot check, the way a browser connects too
    std::uint16_t status = 0;
};
struct CameShort {
    Fetched fetched = Fetched::Piece;
    std::optional<std::uint64_t> unframed;  // the bytes of an answer that said no length
};
struct KeySize {
    std::uint64_t bytes = 0;
    bool past = false;  // the answer went past `bytes` and was not read further
};
struct Undecryptable {};
struct NotSaved {
    Fetched fetched = Fetched::Piece;
    platform::IoError error;
};
struct WorkerLost {};  // a connection's worker threw
struct NoFolder {
    platform::IoError error;
};
struct NotJoined {
    std::optional<JoinFailure> failure;  // none: the join threw
};
struct NoFileEach {};  // a batch of files whose count is not the pieces'
struct NoPieces {};
}  // namespace transfer_failure

using TransferCause =
    std::variant<transfer_failure::Engine, transfer_failure::NotWebAddress, transfer_failure::RedirectNowhere,
                 transfer_failure::TooManyRedirects, transfer_failure::Answered, transfer_failure::BotCheck,
                 transfer_failure::CameShort, transfer_failure::KeySize, transfer_failure::Undecryptable,
                 transfer_failure::NotSaved, transfer_failure::WorkerLost, transfer_failure::NoFolder,
                 transfer_failure::NotJoined, transfer_failure::NoFileEach, transfer_failure::NoPieces>;

struct TransferFailure {
    TransferFailure(TransferCause c,
                    std::optional<Fetched> a = std::nullopt,  // NOLINT(google-explicit-constructor)
                    std::optional<std::uint64_t> p = std::nullopt)
        : cause(std::move(c)), about(a), piece(p) {}

    TransferCause cause;
    std::optional<Fetched> about;        // "the key: " before the cause
    std::optional<std::uint64_t> piece;  // "piece 3: " before it all, once the piece's tries are spent
};

// As a run keeps it: catalogue messages round the engine's failure and the system's, worded where shown.
engine::RunError transfer_failure_error(const TransferFailure& failure);
// Its English, as the log takes it: "piece 3: the piece: the server answered 404", "no pieces", ...
std::string transfer_failure_text(const TransferFailure& failure);
// A failure inside a run's log line as it is written: in the interface language; in English the log's
// words, as the line always read.
std::string run_line_error_text(const engine::RunError& error);

// The system's failure of `code` (errno) in the system's words, without the code the log adds elsewhere.
platform::IoError system_failure(int code);
platform::IoError system_failure(const std::error_code& code);

}  // namespace kzo::tools
