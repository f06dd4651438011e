#pragma once
// What a download in pieces shares with its caller while it runs (progress, connection rows, log lines),
// where it puts the pieces on disk, and the list file that tells a resumed run which pieces still fit.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/http/request.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "tools/pieces/transfer_failure.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {

struct PieceProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> size;
    bool operator==(const PieceProgress&) const = default;
};

// Made by the caller, shared with the run and its workers; each list under its own lock, held briefly.
struct PiecesState {
    mutable std::mutex pieces_mutex;
    std::vector<PieceProgress> pieces;
    mutable std::mutex connections_mutex;
    std::vector<engine::ConnectionRow> connections;
    mutable std::mutex log_mutex;
    std::vector<std::string> log;  // only grows
    std::atomic<std::uint64_t> received_bytes{0};
    std::atomic<std::uint64_t> finished_bytes{0};
    std::atomic<std::uint64_t> finished_pieces{0};
};

void push_piece_log(PiecesState& state, std::string line);
// The line of a catalogue source text, worded in the interface language as it is written, `values` as they
// are.
void push_piece_line(PiecesState& state, std::string_view source,
                     std::initializer_list<i18n::NamedValue> values = {});
// The log lines from `first` on (the caller keeps how many it took).
std::vector<std::string> piece_log_from(const PiecesState& state, std::size_t first);
std::vector<PieceProgress> piece_progress_copy(const PiecesState& state);
std::vector<engine::ConnectionRow> connection_rows_copy(const PiecesState& state);

namespace target {
// The pieces of one stream, joined into `output` at the end.
struct Joined {
    std::filesystem::path output;
    std::string stream;  // names the stream in the list file (the format id)
};
// One whole file per piece, nothing joined (a gallery's batch).
struct Files {
    std::vector<std::filesystem::path> files;
};
}  // namespace target
using PiecesTarget = std::variant<target::Joined, target::Files>;

struct PiecesOutcome {
    enum class Kind { Done, Stopped, Failed };
    Kind kind = Kind::Done;
    std::uint64_t bytes = 0;                 // Done
    std::optional<TransferFailure> failure;  // Failed
};
// The English words of the run's failure, as the log takes them; empty when it did not fail.
std::string outcome_failure_text(const PiecesOutcome& outcome);

// "<output>.kzo.pieces"
std::filesystem::path pieces_folder_for(const std::filesystem::path& output);
// The folder and the index in at least six digits: 000012.
std::filesystem::path piece_file_name(const std::filesystem::path& folder, std::uint64_t index);
// The line of a piece in the list file: its address's last path segment (else the whole path), and the
// byte range as " start+length".
std::string piece_list_line(const Piece& piece);
// Compares the list file with the new list, removes the piece files that no longer fit, writes the new
// list; the count of removed files. A list file that cannot be read removes nothing.
std::size_t pieces_list_file(const std::filesystem::path& folder, const std::string& stream,
                             const std::vector<Piece>& pieces);
// Joins the pieces into "<output>.kzo.part", renames it over the output and removes the folder; the
// joined size, or the error (the part file and the folder then stay).
std::expected<std::uint64_t, JoinFailure> join_pieces(const std::filesystem::path& folder,
                                                      const std::filesystem::path& output,
                                                      std::uint64_t count);

}  // namespace kzo::tools
