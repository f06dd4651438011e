#pragma once
// Values the look depends on that are worked out once per process, by their first caller, and then kept:
// the interface zoom override (KZO_ZOOM) and the fit audit (KZO_FIT_AUDIT), a test mode that logs texts
// running out of their boxes. Changing the environment later has no effect until the program restarts.
// (The test screen size, KZO_TEST_SCREEN, is the platform layer's: test_screen_size in
// ui/platform/headless_platform.hpp.)

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/geometry.hpp"

namespace kzo::ui::theme {

// A zoom factor: the whole text a decimal number (no blanks, no sign), from 0.5 to 4 inclusive.
std::optional<float> parse_zoom(std::string_view text);
// KZO_ZOOM by parse_zoom; when present it replaces the zoom setting.
std::optional<float> zoom_override();

// One text the fit audit saw painted.
struct AuditedText {
    std::uint64_t layer = 0;
    int order = 0;
    Rect visible{};
    std::string text;
};

// The audit's log and what it remembers, shared by every window under one lock. The text painter decides
// what is recorded and written; this keeps each line to once per run and the texts to one frame.
class FitAudit {
  public:
    // Appends to the file, creating it when missing; nothing when it cannot be opened.
    static std::unique_ptr<FitAudit> open(const std::filesystem::path& file);
    ~FitAudit();
    FitAudit(const FitAudit&) = delete;
    FitAudit& operator=(const FitAudit&) = delete;

    class Guard {
      public:
        // Writes the line and a line feed unless this run wrote it before; true when written.
        bool write_once(std::string_view line);
        // The texts the window painted in that frame; a newer frame starts its list empty.
        std::vector<AuditedText>& texts(std::uint64_t window, std::uint64_t frame);

      private:
        friend class FitAudit;
        Guard(FitAudit& audit) : audit_(audit), lock_(audit.mutex_) {}
        FitAudit& audit_;
        std::lock_guard<std::mutex> lock_;
    };
    // Held for the whole audit of one text.
    Guard lock() { return Guard(*this); }

  private:
    struct Window {
        std::uint64_t frame = 0;
        std::vector<AuditedText> texts;
    };
    explicit FitAudit(std::FILE* file) : file_(file) {}

    std::mutex mutex_;
    std::FILE* file_;
    std::set<std::string, std::less<>> written_;
    std::map<std::uint64_t, Window> windows_;
};

// KZO_FIT_AUDIT names the log; null while the audit is off (unset, or the file cannot be opened).
FitAudit* fit_audit();

}  // namespace kzo::ui::theme
