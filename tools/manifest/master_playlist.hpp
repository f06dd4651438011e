#pragma once
// The text side of reading an HLS master playlist without the helper program. Strict: anything not fully
// understood (protection, alternative video, progressive downloads, malformed lists) gives no result,
// and the caller falls back to the helper program.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/net/addresses/url.hpp"

namespace kzo::tools {

using AttributeList = std::map<std::string, std::string, std::less<>>;

struct PlaylistVariant {
    std::optional<double> fps;
    std::optional<double> tbr;  // kbit/s
    std::string label;
    std::string address;  // absolute http(s) address of the media playlist
    std::optional<std::string> vcodec;
    std::optional<std::string> acodec;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool operator==(const PlaylistVariant&) const = default;
};

bool variant_has_video(const PlaylistVariant& variant);
bool variant_has_audio(const PlaylistVariant& variant);

struct MasterPlaylist {
    std::vector<PlaylistVariant> variants;  // audio renditions first, then stream variants
    std::vector<std::string> subtitle_languages;
};

// The readings of one attribute value; in their own namespace, as their names are common words.
namespace hls {
struct NotANumber {
    bool operator==(const NotANumber&) const = default;
};
struct Invalid {
    bool operator==(const Invalid&) const = default;
};
struct Absent {
    bool operator==(const Absent&) const = default;
};
struct Size {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const Size&) const = default;
};
struct Unrecognised {
    bool operator==(const Unrecognised&) const = default;
};
struct Codecs {
    std::string video;
    std::string audio;
    bool operator==(const Codecs&) const = default;
};
}  // namespace hls
using DecimalRead = std::variant<hls::NotANumber, double, hls::Invalid>;
using ResolutionRead = std::variant<hls::Absent, hls::Size, hls::Invalid>;
using CodecsRead = std::variant<hls::Unrecognised, hls::Codecs, hls::Invalid>;

inline constexpr std::size_t kMaxPlaylistLines = 100000;
inline constexpr std::size_t kMaxAttributeLine = 16384;
inline constexpr std::size_t kMaxAttributes = 64;
inline constexpr std::size_t kMaxVariants = 200;

std::optional<std::vector<std::string_view>> split_playlist_lines(std::string_view text);
std::optional<AttributeList> parse_attribute_list(std::string_view line);
DecimalRead parse_decimal(std::string_view text);
ResolutionRead parse_resolution(std::string_view text);
CodecsRead codecs_attribute_names(const std::optional<std::string>& text);
bool protected_session_key(std::string_view text, const std::vector<std::string_view>& lines);
// Letters, digits and "-._~:/?#[]@!$&'()*+,;=%" only.
bool is_address_text(std::string_view text);
std::optional<std::string> resolve_playlist_address(const net::Url& base, std::string_view text);
std::optional<MasterPlaylist> read_master_playlist(std::string_view text,
                                                   const std::vector<std::string_view>& lines,
                                                   const net::Url& final_address);

}  // namespace kzo::tools
