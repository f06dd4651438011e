/*
 * Turns the text a proxy script returned into an ordered list of choices to try. The text is
 * walked once, part by part between semicolons; in each part the first word is the keyword and the
 * second the target, and words after these are ignored.
 */
#include "engine/net/proxy/pac_answer.hpp"

#include <array>
#include <utility>

namespace kzo::net {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Cuts the next word off the front of text and returns it, so a second call gives the word after
// it. Empty when only white space is left.
std::string_view next_word(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !is_space(text[end])) ++end;
    const auto word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::vector<PacChoice> read_pac_answer(std::string_view answer) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPrefixes{{
        {"PROXY", "http://"},
        {"HTTP", "http://"},
        {"HTTPS", "https://"},
        {"SOCKS", "socks5h://"},
        {"SOCKS5", "socks5h://"},
        {"SOCKS4", "socks4://"},
    }};
    std::vector<PacChoice> out;
    while (true) {
        const auto semicolon = answer.find(';');
        // Without a semicolon the position is npos, and substr then takes the whole rest as the
        // last part.
        auto part = answer.substr(0, semicolon);
        const auto keyword = upper(next_word(part));
        const auto target = next_word(part);
        if (keyword == "DIRECT") {
            out.emplace_back(PacDirect{});
        } else if (!target.empty()) {
            for (const auto& [name, prefix] : kPrefixes) {
                if (keyword == name) {
                    out.emplace_back(PacProxy{std::string(prefix) + std::string(target)});
                    break;
                }
            }
        }
        if (semicolon == std::string_view::npos) break;
        answer.remove_prefix(semicolon + 1);
    }
    // Callers can rely on at least one choice.
    if (out.empty()) out.emplace_back(PacDirect{});
    return out;
}

}  // namespace kzo::net
