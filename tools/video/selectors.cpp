#include "tools/video/selectors.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/video/sound_language.hpp"

namespace kzo::tools {

namespace {

constexpr std::array<std::string_view, 10> kGenericWords = {"b",   "ba",   "bv",        "b*",        "ba*",
                                                            "bv*", "best", "bestaudio", "bestvideo", "best*"};

std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string two_digits(std::uint64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

std::string avoid_hls_selector(std::string_view alternative) {
    const std::string_view base = trim_blanks(alternative.substr(0, alternative.find('[')));
    bool generic = false;
    for (std::string_view word : kGenericWords) generic = generic || base == word;
    if (!generic || alternative.find('+') != std::string_view::npos ||
        alternative.find("protocol") != std::string_view::npos)
        return std::string(alternative);
    return std::string(alternative) + "[protocol!*=m3u8]/" + std::string(alternative);
}

std::string avoid_hls_in_selector(std::string_view selector) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t slash = selector.find('/', start);
        out += avoid_hls_selector(
            selector.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

bool is_audio_only_selector(std::string_view selector) {
    return selector == "ba" || selector.ends_with("/ba");
}

std::optional<Choice> audio_only_choice(const VideoInfo& video, bool ffmpeg,
                                        const std::optional<std::string>& language) {
    for (Choice& choice : offered_choices(video, ffmpeg, language))
        if (is_audio_only_selector(choice.selector)) return std::move(choice);
    return std::nullopt;
}

std::string video_duration_text(double seconds) {
    std::uint64_t t = 0;
    if (std::isnan(seconds) || seconds <= 0) {
        t = 0;
    } else if (seconds >= 18446744073709551615.0) {
        t = std::numeric_limits<std::uint64_t>::max();
    } else {
        t = static_cast<std::uint64_t>(std::round(seconds));
    }
    if (t > 3599) return std::to_string(t / 3600) + ":" + two_digits(t / 60 % 60) + ":" + two_digits(t % 60);
    return std::to_string(t / 60) + ":" + two_digits(t % 60);
}

}  // namespace kzo::tools
