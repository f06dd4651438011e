#pragma once
// The video window's fixed quality list for pages with no single video to look at (a playlist's entries
// all get one quality), and the label any English choice label is shown with in the interface language.
// Pure functions of their inputs and the active catalogue.

#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

struct QualityPreset {
    std::string label;     // translated
    std::string selector;  // a yt-dlp format selector, or a conversion ("mp3:192", "opus:", "flac:")
    std::string_view extension;
    bool operator==(const QualityPreset&) const = default;
};

// 16 presets with ffmpeg, 9 without it (no conversions, and selectors that need no merge).
std::vector<QualityPreset> quality_presets(bool ffmpeg_available);
// An English label as the window shows it, its codec names and numbers kept left to right.
std::string choice_label(std::string_view label);

}  // namespace kzo::app
