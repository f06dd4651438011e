#pragma once
// The system fallback provider: when no face of a family's list has a character, fontconfig is asked for
// the installed font that covers it best (FcFontSort over the character's set). Files are read once and
// shared, so many characters of one script come from one face.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/core/text/fonts.hpp"

namespace kzo::ui {

class FontconfigFallback {
  public:
    // `config_file`: a fontconfig file to use instead of the system's (tests list fixed font files).
    explicit FontconfigFallback(std::optional<std::filesystem::path> config_file = {});
    ~FontconfigFallback();
    FontconfigFallback(const FontconfigFallback&) = delete;
    FontconfigFallback& operator=(const FontconfigFallback&) = delete;

    // The face for `cp`, sans-serif or monospace after the family's kind; none when no installed font has it.
    std::optional<FontData> find(char32_t cp, const Family& family);
    // The file the last answer for `cp` came from (for tests and logs); empty when none.
    std::filesystem::path file_for(char32_t cp, const Family& family);

    struct Found {
        std::filesystem::path file;
        int index = 0;
        std::string family;  // fontconfig's family name, for the log
    };
    // The file and face that would answer, without reading it (for a reader on another thread).
    std::optional<Found> query(char32_t cp, const Family& family);

  private:
    void* config_ = nullptr;  // FcConfig*
    std::map<std::pair<std::filesystem::path, int>, FontData> loaded_;
};

// A provider for Fonts::add_fallback_provider backed by one shared FontconfigFallback.
FallbackProvider fontconfig_fallback_provider(std::optional<std::filesystem::path> config_file = {});

}  // namespace kzo::ui
