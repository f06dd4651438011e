/*
 * Builds the connections table from two sources and reads typed text back into host names and a
 * port. Where both sources know a host, the user's entry wins and the learnt one is left out.
 * Typed input never raises an error: empty host pieces are dropped, and an unusable port gives way
 * to the caller's reference value.
 */
#include "app/core/view/options.hpp"

#include <algorithm>
#include <charconv>

#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::vector<std::vector<std::string>> exception_rows(const std::vector<model::ConnException>& exceptions,
                                                     const std::vector<LearnedHost>& learned) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [host, n] : exceptions)
        rows.push_back({i18n::isolate_text(i18n::kLri, host), std::to_string(n)});
    const auto named = [&](std::string_view host) {
        return std::ranges::any_of(exceptions, [&](const model::ConnException& e) {
            return platform::to_ascii_lower(e.first) == platform::to_ascii_lower(host);
        });
    };
    for (const auto& [host, n] : learned) {
        if (named(host)) continue;
        rows.push_back({i18n::isolate_text(i18n::kLri, host),
                        i18n::format_named(i18n::translate("{n} (auto)"), {{"n", i18n::format_count(n)}})});
    }
    return rows;
}

std::vector<std::string> split_host_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // The `<=` allows a last pass with `from` at the end, for an empty text or one ending in a
    // comma; its empty piece is dropped. "a, B,,c" gives a, b, c; duplicates stay.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string piece =
            platform::to_ascii_lower(platform::trim_unicode_space(text.substr(from, comma - from)));
        if (!piece.empty()) out.push_back(piece);
        from = comma + 1;
    }
    return out;
}

std::uint16_t remote_port_from_text(std::string_view text, std::uint16_t reference) {
    std::string_view t = platform::trim_unicode_space(text);
    // std::from_chars takes no leading plus, so one is removed here; "++8080" still fails the
    // digit test.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) return reference;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // "80" and "70000" parse but lie outside 1024 to 65535, and a number too big for `unsigned`
    // sets `ec`; all return `reference`. Checking before the cast keeps 70000 from wrapping to
    // 4464.
    if (ec != std::errc{} || end != t.data() + t.size() || value > 65535 || value < 1024) return reference;
    return static_cast<std::uint16_t>(value);
}

}  // namespace kzo::app
