/*
 * Gives readers locked copies of what a run shares, and settles which piece files a later run may
 * keep. Log lines go in through the push functions, and the copy functions hand out snapshots,
 * each list behind its own mutex. On disk, a piece is known only by its index, so the list file
 * records what each index held. The comparison must come before joining, because the joiner takes
 * whatever file stands at an index.
 */
#include "tools/pieces/pieces_state.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "tools/pieces/pieces_join.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

void push_piece_log(PiecesState& state, std::string line) {
    std::lock_guard lock(state.log_mutex);
    state.log.push_back(std::move(line));
}

void push_piece_line(PiecesState& state, std::string_view source,
                     std::initializer_list<i18n::NamedValue> values) {
    // The wording is finished before push_piece_log takes the lock, so translation never holds up
    // readers.
    push_piece_log(state, i18n::format_named(i18n::translate(source), values));
}

std::vector<std::string> piece_log_from(const PiecesState& state, std::size_t first) {
    std::lock_guard lock(state.log_mutex);
    // Keeps the begin iterator inside the log. With five lines, 3 gives the last two, while 5 or
    // more gives none.
    if (first >= state.log.size()) return {};
    return {state.log.begin() + static_cast<std::ptrdiff_t>(first), state.log.end()};
}

std::vector<PieceProgress> piece_progress_copy(const PiecesState& state) {
    std::lock_guard lock(state.pieces_mutex);
    // The copy is complete before the lock is released, so the caller can read it while workers go
    // on.
    return state.pieces;
}

std::vector<engine::ConnectionRow> connection_rows_copy(const PiecesState& state) {
    std::lock_guard lock(state.connections_mutex);
    return state.connections;
}

std::string outcome_failure_text(const PiecesOutcome& outcome) {
    return outcome.failure ? transfer_failure_text(*outcome.failure) : std::string();
}

fs::path pieces_folder_for(const fs::path& output) {
    fs::path folder = output;
    // += extends the last name without a separator, so the folder lies beside the output, not
    // under it.
    folder += engine::kPiecesSuffix;
    return folder;
}

fs::path piece_file_name(const fs::path& folder, std::uint64_t index) {
    return folder / fmt::format("{:06}", index);
}

// A path ending in "seg7.ts" with start 100 and length 50 gives "seg7.ts 100+50". The host and the
// parent folders are left out, so a change in them alone still matches. An address that does not
// parse is used whole.
std::string piece_list_line(const Piece& piece) {
    std::string name;
    if (auto url = net::Url::parse(piece.address)) {
        const std::string& path = url->path();
        const auto slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        // A path ending in a slash has an empty last segment.
        if (name.empty()) name = path;
    } else {
        name = piece.address;
    }
    if (piece.range) name += fmt::format(" {}+{}", piece.range->start, piece.range->length);
    return name;
}

namespace {

std::optional<std::string> read_text(const fs::path& path) {
    // A pipe or a device at the name is refused, never waited on.
    auto bytes = platform::read_regular_file(path, 64 << 20);
    if (!bytes || !platform::is_valid_utf8(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// A final newline adds no empty line, and empty text gives no lines; empty lines in between are
// kept, so positions still match piece indexes.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::size_t pieces_list_file(const fs::path& folder, const std::string& stream,
                             const std::vector<Piece>& pieces) {
    std::vector<std::string> fresh{"stream " + stream};
    for (const Piece& piece : pieces) fresh.push_back(piece_list_line(piece));
    std::size_t removed = 0;
    if (auto old_text = read_text(folder / "list")) {
        const std::vector<std::string> old = split_lines(*old_text);
        const bool same_stream = !old.empty() && old.front() == fresh.front();
        const std::size_t old_pieces = old.empty() ? 0 : old.size() - 1;
        // The longer list sets the range, so files past the end of a shortened list go too.
        const std::size_t upto = std::max(old_pieces, pieces.size());
        for (std::size_t i = 0; i < upto; ++i) {
            const bool stays =
                same_stream && i < pieces.size() && i + 1 < old.size() && old[i + 1] == fresh[i + 1];
            if (stays) continue;
            std::error_code ec;
            if (fs::remove(piece_file_name(folder, i), ec)) ++removed;
        }
    } else {
        // No list says what the pieces on disk are: none of them is joined, all are fetched again.
        for (std::size_t i = 0;; ++i) {
            std::error_code ec;
            const bool gone = fs::remove(piece_file_name(folder, i), ec);
            if (gone) ++removed;
            // A gap below the new count does not end the search, one at or past it does. With 3
            // new pieces and files 0 to 5, all six go and index 6 stops the loop.
            if (!gone && i >= pieces.size()) break;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i) text += '\n';
        text += fresh[i];
    }
    // Written after the removals: if a run ends in between, the old list still marks the remaining
    // misfits.
    if (auto saved = safesave::save_file(folder / "list", text); !saved)
        log::warn("kzo_tools::pieces", "pieces: the list was not kept: " + saved.error().text);
    return removed;
}

std::expected<std::uint64_t, JoinFailure> join_pieces(const fs::path& folder, const fs::path& output,
                                                      std::uint64_t count) {
    // A new joiner starts at piece 0 and needs all `count` files. finish leaves its descriptor
    // closed, so the destructor does not remove the part file after a failure.
    return PiecesJoiner(folder, output, count).finish();
}

}  // namespace kzo::tools
