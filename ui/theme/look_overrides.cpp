/*
 * Reads two environment settings on first use and keeps each answer in a function-local static,
 * whose initialisation C++ makes thread-safe. The audit's shared state is reached through a Guard,
 * which holds the mutex for as long as it lives. A list returned by texts() must therefore be used
 * only while that Guard exists.
 */
#include "ui/theme/look_overrides.hpp"

#include <charconv>
#include <cstdlib>

namespace kzo::ui::theme {

std::optional<float> parse_zoom(std::string_view text) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so ptr must reach the end: "1.5x"
    // stops at the x and is refused.
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    // NaN fails both comparisons.
    if (!(value >= 0.5f && value <= 4.0f)) return std::nullopt;
    return value;
}

std::optional<float> zoom_override() {
    static const std::optional<float> zoom = [] {
        const char* v = std::getenv("KZO_ZOOM");
        return v ? parse_zoom(v) : std::nullopt;
    }();
    return zoom;
}

std::unique_ptr<FitAudit> FitAudit::open(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "ae");
    if (!f) return nullptr;
    return std::unique_ptr<FitAudit>(new FitAudit(f));
}

FitAudit::~FitAudit() {
    std::fclose(file_);
}

bool FitAudit::Guard::write_once(std::string_view line) {
    if (audit_.written_.contains(line)) return false;
    audit_.written_.emplace(line);
    std::fwrite(line.data(), 1, line.size(), audit_.file_);
    std::fputc('\n', audit_.file_);
    std::fflush(audit_.file_);
    return true;
}

std::vector<AuditedText>& FitAudit::Guard::texts(std::uint64_t window, std::uint64_t frame) {
    Window& w = audit_.windows_[window];
    // A different frame number, higher or lower, clears the list.
    if (w.frame != frame) {
        w.frame = frame;
        w.texts.clear();
    }
    return w.texts;
}

FitAudit* fit_audit() {
    static const std::unique_ptr<FitAudit> audit = []() -> std::unique_ptr<FitAudit> {
        const char* v = std::getenv("KZO_FIT_AUDIT");
        return v ? FitAudit::open(v) : nullptr;
    }();
    return audit.get();
}

}  // namespace kzo::ui::theme
