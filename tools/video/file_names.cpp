#include "tools/video/file_names.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <system_error>

#include "i18n/text_case.hpp"

namespace kzo::tools {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
}

bool is_media(std::string_view part) {
    return std::ranges::find(media_endings, part) != media_endings.end();
}
bool is_subtitle(std::string_view part) {
    return std::ranges::find(subtitle_endings, part) != subtitle_endings.end();
}

// "part-frag" followed by one or more digits and nothing else.
bool is_fragment(std::string_view part) {
    constexpr std::string_view head = "part-frag";
    if (!part.starts_with(head) || part.size() == head.size()) return false;
    return std::ranges::all_of(part.substr(head.size()), is_digit);
}

std::vector<std::string_view> split_dots(std::string_view rest) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        rest.remove_prefix(dot + 1);
    }
}

bool is_yt_dlp_leftover(std::span<const std::string_view> q) {
    if (q.size() == 3) return q[2] == "part" && is_media(q[0]) && is_fragment(q[1]);
    if (q.size() != 2) return false;
    if (q[1] == "part" || q[1] == "ytdl") return is_media(q[0]);
    return is_media(q[0]) && is_fragment(q[1]);
}

bool is_side_file(const std::vector<std::string_view>& p) {
    const std::size_t n = p.size();
    if (n == 4 && p[2] == "kzo" && (p[3] == "part" || p[3] == "json"))
        return is_format_part(p[0]) && is_media(p[1]);
    if (n == 2 && p[0] == "temp") return is_media(p[1]);
    if (n == 2 && is_format_part(p[0])) return is_media(p[1]);
    std::span<const std::string_view> q(p);
    if (is_format_part(p[0])) q = q.subspan(1);
    return is_yt_dlp_leftover(q);
}

bool is_result(const std::vector<std::string_view>& p) {
    if (p.size() == 1) return is_media(p[0]);
    return p.size() == 2 && !p[0].empty() && std::ranges::all_of(p[0], is_word) && is_subtitle(p[1]);
}

}  // namespace

bool is_format_part(std::string_view part) {
    if (!part.starts_with('f')) return false;
    const std::string_view rest = part.substr(1);
    if (rest.empty() || !std::ranges::all_of(rest, is_word)) return false;
    if (is_digit(rest.front())) return true;
    for (std::string_view head : {"hls-", "dash-", "http-"}) {
        if (rest.starts_with(head)) return std::ranges::any_of(rest.substr(head.size()), is_digit);
    }
    return false;
}

bool is_download_file(std::string_view name, std::string_view stem, bool with_results) {
    const std::string lower = i18n::lower_text(name);
    const std::string head = i18n::lower_text(stem) + ".";
    if (!lower.starts_with(head)) return false;
    const std::vector<std::string_view> parts = split_dots(std::string_view(lower).substr(head.size()));
    if (is_side_file(parts)) return true;
    return with_results && is_result(parts);
}

std::vector<std::pair<std::filesystem::path, std::uint64_t>> with_sizes(
    const std::vector<std::filesystem::path>& paths) {
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> sized;
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) sized.emplace_back(path, static_cast<std::uint64_t>(size));
    }
    return sized;
}

}  // namespace kzo::tools
