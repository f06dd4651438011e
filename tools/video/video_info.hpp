#pragma once
// What the program knows about one video before it downloads it: its formats, subtitle lists and the
// quality choices shown to the user. Plain values, cloned when a second holder needs one.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kzo::tools {

struct Format {
    std::string id;
    std::string ext;
    std::optional<std::uint32_t> height;
    std::optional<double> fps;  // only above 0 and finite
    bool video = true;
    bool audio = true;
    std::optional<std::uint64_t> size;
    bool approx = true;  // size is not an exact file size (or there is none)
    std::optional<double> tbr;
    bool hls = false;
    std::optional<std::string> vcodec;
    std::optional<std::string> acodec;
    std::optional<std::string> range;  // never "SDR"
    std::optional<double> language_preference;
    std::optional<double> quality;
    std::optional<double> channels;
    std::optional<double> preference;
    std::optional<std::string> language;
    bool operator==(const Format&) const = default;
};

struct SubtitleTrack {
    std::string language;
    std::string name;
    bool operator==(const SubtitleTrack&) const = default;
};

struct VideoInfo {
    std::optional<double> duration;
    std::string title = "video";
    std::vector<Format> formats;
    std::vector<SubtitleTrack> subtitles;
    std::vector<SubtitleTrack> automatic_captions;
    std::vector<std::string> requested_formats;
    std::optional<std::string> language;
    bool direct = false;
    bool needs_js_runtime = false;
    bool generic_page = false;
    bool operator==(const VideoInfo&) const = default;
};

struct Choice {
    std::string label;
    std::string selector;
    std::string ext;
    std::optional<std::uint64_t> size;
    bool approx = false;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> fps;
    std::optional<std::string> codec;
    std::optional<std::string> range;
    std::optional<std::uint32_t> kbps;
    std::optional<std::string> language;
    bool operator==(const Choice&) const = default;
};

// The asked format or quality is not offered; the command line prints display_text as its failure.
struct NoFormat {
    std::string why;
    std::vector<Choice> choices;
    std::vector<Format> formats;
    bool operator==(const NoFormat&) const = default;
};

// One choice as the console lists it: '  {label}  ~12.34 MB    -f "{selector}"', no line end.
std::string choice_line(const Choice& choice);

// The failure message: `why`, then the page's choices, or else its formats; no final line break.
std::string display_text(const NoFormat& no_format);

// Debug forms for logs: the record's name and its fields in order.
std::string debug_text(const Format& format);
std::string debug_text(const Choice& choice);
std::string debug_text(const NoFormat& no_format);

inline std::ostream& operator<<(std::ostream& out, const Format& format) {
    return out << debug_text(format);
}
inline std::ostream& operator<<(std::ostream& out, const Choice& choice) {
    return out << debug_text(choice);
}

}  // namespace kzo::tools
