/*
 * Builds the two summary lines from the downloads, the live rows and the limits. Rates go through
 * the speed formatters, and the finished pieces are put into translated templates by name, so a
 * translation may order them its own way.
 */
#include "app/core/view/list/status_texts.hpp"

#include <algorithm>
#include <limits>

#include "app/core/view/list/speed_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {
namespace {
// A stored limit so large that its byte rate would not fit shows as the largest that does.
constexpr std::uint64_t kMaxKb = std::numeric_limits<std::uint64_t>::max() / 1024;
}  // namespace

std::optional<std::string> downloading_summary(std::span<const model::Item> items, const LiveLookup& live) {
    if (!live) return std::nullopt;
    std::uint64_t count = 0;
    // Minus zero is the neutral start of a floating-point sum: adding the first speed gives
    // exactly that speed.
    double speed = -0.0;
    for (const auto& item : items) {
        // A null row means the download has no running transfer, so it adds neither to the count
        // nor to the speed.
        if (const LiveRow* row = live(item)) {
            ++count;
            speed += row->speed;
        }
    }
    if (count == 0) return std::nullopt;
    std::string count_text = i18n::plural_text(count, "{n} downloading", "{n} downloading");
    std::string speed_text = format_speed(speed);
    return i18n::format_named(i18n::translate("{count}, {speed}"),
                              {{"count", count_text}, {"speed", speed_text}});
}

std::optional<std::string> speed_limiter_summary(const model::Settings& settings,
                                                 std::optional<std::uint64_t> all_limit) {
    if (settings.speed_limit_on) {
        // A stored 0 shows as 1 KB/sec. The upper bound keeps kb * 1024 from wrapping, and
        // format_speed_kb divides by 1024 again, which gives back the same kb.
        std::uint64_t kb = std::clamp<std::uint64_t>(settings.speed_limit_kb, 1, kMaxKb);
        std::string one = format_speed_kb(kb * 1024);
        if (all_limit)
            return i18n::format_named(i18n::translate("Speed Limiter: {one} per download, {all} for all"),
                                      {{"one", one}, {"all", format_speed_kb(*all_limit)}});
        return i18n::format_named(i18n::translate("Speed Limiter: {limit} per download"), {{"limit", one}});
    }
    // Reached only with the per-download limit off, so the total limit stands alone. A total below
    // 1024 bytes per second reads as 1 KB/sec.
    if (all_limit)
        return i18n::format_named(i18n::translate("Speed Limiter: {limit} for all downloads"),
                                  {{"limit", format_speed_kb(*all_limit)}});
    return std::nullopt;
}

}  // namespace kzo::app
