#pragma once
// How one chosen format is fetched over the program's own connections: one file through the engine, a
// list of pieces, or an HLS media playlist; or why yt-dlp has to fetch it itself.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace kzo::tools {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

// The AES-128 key of pieces; the IV is always filled.
struct PieceKey {
    std::string address;
    std::array<std::uint8_t, 16> iv{};
    bool operator==(const PieceKey&) const = default;
};

struct Piece {
    std::optional<ByteRange> range;
    std::string address;
    std::optional<PieceKey> key;
    std::uint64_t media_sequence = 0;
    bool operator==(const Piece&) const = default;
};

namespace fetch {
struct OneFile {
    std::optional<std::uint64_t> chunk_size;
    bool operator==(const OneFile&) const = default;
};
struct Pieces {
    std::vector<Piece> pieces;  // never empty
    bool operator==(const Pieces&) const = default;
};
struct MediaPlaylist {
    std::optional<std::string> segment_query;  // "extra_param_to_segment_url"
    std::optional<std::string> key_query;      // "extra_param_to_key_url"
    bool operator==(const MediaPlaylist&) const = default;
};
}  // namespace fetch
using StreamFetch = std::variant<fetch::OneFile, fetch::Pieces, fetch::MediaPlaylist>;

struct StreamPlan {
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> available_at;
    std::string format_id;
    std::filesystem::path path;
    std::string address;  // http or https
    HeaderList headers;
    StreamFetch fetch;
    bool size_exact = false;
    bool operator==(const StreamPlan&) const = default;
};

struct FetchRefusal {
    enum class Kind { Live, InPieces, Protocol, Protected, NoAddress };
    Kind kind;
    std::string protocol;  // of InPieces and Protocol
    bool operator==(const FetchRefusal&) const = default;
};

// The refusal's catalogue text; "{protocol}" is the refusal's protocol.
std::string_view fetch_refusal_source(FetchRefusal::Kind kind);
// "a stream in pieces (m3u8)", "a protected stream", ... in English, as the log takes it.
std::string direct_fetch_refusal(const FetchRefusal& refusal);
// The same in the interface language.
std::string fetch_refusal_text(const FetchRefusal& refusal);

std::expected<StreamPlan, FetchRefusal> stream_plan(const json::Value& format, std::filesystem::path path);

// The plans of the formats in order, each saved beside `output` as its own part file; stops at the first
// format that yt-dlp has to fetch itself.
struct FormatPlans {
    std::vector<StreamPlan> plans;
    std::optional<FetchRefusal> refusal;
};
FormatPlans plans_for_formats(const std::vector<json::Value>& formats, const std::filesystem::path& output,
                              std::string_view default_extension);

std::optional<std::string> json_str(const json::Value& value, std::string_view key);
std::optional<std::uint64_t> json_u64(const json::Value& value, std::string_view key);
// The text members by name, in byte order, without any "cookie".
HeaderList header_pairs(const json::Value& object);
// The Cookie header from yt-dlp's cookie text, without cookie attributes; none when nothing is left.
std::optional<std::string> cookie_header(std::string_view text);
// The name cut at its last dot; the ending keeps its dot ("a.tar.gz" gives "a.tar" and ".gz").
std::pair<std::string, std::optional<std::string>> split_extension(std::string_view name);

}  // namespace kzo::tools
