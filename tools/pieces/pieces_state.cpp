#include "tools/pieces/pieces_state.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "engine/naming/suffixes.hpp"
#include "engine/net/url.hpp"
#include "platform/text.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

void push_piece_log(PiecesState& state, std::string line) {
    std::lock_guard lock(state.log_mutex);
    state.log.push_back(std::move(line));
}

std::vector<std::string> piece_log_from(const PiecesState& state, std::size_t first) {
    std::lock_guard lock(state.log_mutex);
    if (first >= state.log.size()) return {};
    return {state.log.begin() + static_cast<std::ptrdiff_t>(first), state.log.end()};
}

std::vector<PieceProgress> piece_progress_copy(const PiecesState& state) {
    std::lock_guard lock(state.pieces_mutex);
    return state.pieces;
}

std::vector<net::ConnectionRow> connection_rows_copy(const PiecesState& state) {
    std::lock_guard lock(state.connections_mutex);
    return state.connections;
}

fs::path pieces_folder_for(const fs::path& output) {
    fs::path folder = output;
    folder += ".kzo.pieces";
    return folder;
}

fs::path piece_file_name(const fs::path& folder, std::uint64_t index) {
    return folder / fmt::format("{:06}", index);
}

std::string piece_list_line(const Piece& piece) {
    std::string name;
    if (auto url = net::Url::parse(piece.address)) {
        const std::string& path = url->path();
        const auto slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty()) name = path;
    } else {
        name = piece.address;
    }
    if (piece.range) name += fmt::format(" {}+{}", piece.range->start, piece.range->length);
    return name;
}

namespace {

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string bytes = text.str();
    if (!platform::is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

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
            if (!gone && i >= pieces.size()) break;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i) text += '\n';
        text += fresh[i];
    }
    std::ofstream out(folder / "list", std::ios::binary | std::ios::trunc);
    out << text;
    return removed;
}

namespace {

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Copies one piece into the open part file; the bytes copied or the error.
std::expected<std::uint64_t, std::string> copy_piece(std::FILE* out, const fs::path& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return std::unexpected(path.filename().string() + ": " + errno_text(errno));
    std::uint64_t total = 0;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && std::fwrite(buffer, 1, n, out) != n) {
            const int error = errno;
            std::fclose(in);
            return std::unexpected(errno_text(error));
        }
        total += n;
        if (n < sizeof buffer) break;
    }
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) return std::unexpected(path.filename().string() + ": " + errno_text(error));
    return total;
}

}  // namespace

std::expected<std::uint64_t, std::string> join_pieces(const fs::path& folder, const fs::path& output,
                                                      std::uint64_t count) {
    const fs::path part = engine::part_file_path(output);
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return std::unexpected(errno_text(errno));
    std::setvbuf(out, nullptr, _IOFBF, 8192);
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto copied = copy_piece(out, piece_file_name(folder, i));
        if (!copied) {
            std::fclose(out);
            return std::unexpected(copied.error());
        }
        total += *copied;
    }
    if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0) {
        const int error = errno;
        std::fclose(out);
        return std::unexpected(errno_text(error));
    }
    if (std::fclose(out) != 0) return std::unexpected(errno_text(errno));
    std::error_code ec;
    fs::rename(part, output, ec);
    if (ec) return std::unexpected(ec.message());
    fs::remove_all(folder, ec);
    return total;
}

}  // namespace kzo::tools
