#pragma once
// The answers to a browser panel's video look-up, poll or pick: written by the main program as its answer
// line and read by the native-messaging host, so both sides share these records.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::ipc {

// A notice shown with the answer: the sentence, the caption of its link, and the help address.
struct VideoNotice {
    std::string text;
    std::string link;
    std::string url;
    bool operator==(const VideoNotice&) const = default;
};

// One quality offered for the video.
struct VideoChoice {
    std::string label;
    std::string ext;
    std::optional<std::uint64_t> size;  // written as null when not known
    bool audio = false;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> fps;
    std::optional<std::uint32_t> kbps;
    bool original = false;  // written only when true
    std::optional<std::string> codec;
    std::optional<std::string> range;
    bool approx = false;      // written only when true
    bool compatible = false;  // written only when true
    std::optional<std::string> language;
    bool operator==(const VideoChoice&) const = default;
};

struct VideoLookupAnswer {
    std::string state;
    std::optional<std::string> token;
    std::optional<std::string> title;
    std::vector<VideoChoice> choices;  // written only when not empty
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<VideoNotice> notice;
    bool operator==(const VideoLookupAnswer&) const = default;
};

// The given state, no choices, nothing else.
VideoLookupAnswer video_lookup_answer(std::string_view state);
// "pending" with the look-up's token.
VideoLookupAnswer pending_lookup_answer(std::string_view token);
// "failed" with a one-word reason and the message to show.
VideoLookupAnswer failed_lookup_answer(std::string_view reason, std::string_view message);

// Compact JSON, members in the order above, each left out as its rule says.
std::string write_video_lookup_answer(const VideoLookupAnswer& answer);
std::expected<VideoLookupAnswer, std::string> read_video_lookup_answer(std::string_view text);

}  // namespace kzo::ipc
