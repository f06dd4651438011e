/*
 * Decides which log events become lines by matching their targets against a list of directives.
 * The list comes from KZO_LOG or is built in, and parsing is all or nothing: one bad piece rejects
 * the whole text, and from_environment then takes the defaults. For each event passes scans the
 * whole list and changes nothing, so a finished filter can be read from several threads at once.
 */
#include "crash/log_filter.hpp"

#include <utility>

#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::crash {

namespace {

// False when the text names no level; "off" gives a directive that lets nothing pass (level left empty).
bool parse_level(std::string_view text, std::optional<log::Level>& out) {
    std::string lower = platform::to_ascii_lower(text);
    static constexpr std::pair<std::string_view, log::Level> kNames[] = {{"trace", log::Level::Trace},
                                                                         {"debug", log::Level::Debug},
                                                                         {"info", log::Level::Info},
                                                                         {"warn", log::Level::Warn},
                                                                         {"error", log::Level::Error}};
    for (auto [name, level] : kNames)
        if (lower == name) {
            out = level;
            return true;
        }
    // Cleared both for "off" and for an unknown word; the return value tells the two apart.
    out.reset();
    return lower == "off";
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == ':' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    LogFilter filter;
    if (text.empty()) return filter;  // set but empty: nothing passes
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string_view piece = platform::trim_unicode_space(
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        // An empty piece rejects everything, so "info," with its trailing comma does not parse.
        if (piece.empty()) return std::nullopt;
        auto eq = piece.find('=');
        std::optional<log::Level> level;
        // Without "=" the piece has to be a level; a target alone, such as "kzo_ipc", is refused.
        if (eq == std::string_view::npos) {
            if (!parse_level(piece, level)) return std::nullopt;
            filter.directives_.push_back({"", level});
        } else {
            std::string_view target = piece.substr(0, eq);
            // Spaces are trimmed around the piece, not around "=": "kzo = info" fails, as " info"
            // is no level.
            if (!parse_level(piece.substr(eq + 1), level) || !valid_target(target)) return std::nullopt;
            filter.directives_.push_back({std::string(target), level});
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return filter;
}

LogFilter LogFilter::default_filter() {
    LogFilter f;
    f.directives_.push_back({"", log::Level::Warn});
    // The libraries that read and process crash dumps talk a lot; only their errors matter.
    for (const char* dump_lib :
         {"kzo_crash::dump", "kzo_crash::process", "kzo_crash::unwind", "kzo_crash::symbols"})
        f.directives_.push_back({dump_lib, log::Level::Error});
    // These names are shorter than the dump entries above, which therefore win whatever the order:
    // "kzo_crash::dump" matches "kzo", "kzo_crash" and itself, and the last, at 15 characters,
    // gives Error.
    for (const char* ours : {"kzo", "kzo_app", "kivodownloadmanager", "kzo_engine", "kzo_torrent",
                             "kzo_crash", "kzo_tools", "kzo_ipc"})
        f.directives_.push_back({ours, log::Level::Info});
    return f;
}

LogFilter LogFilter::from_environment() {
    auto value = platform::env_var("KZO_LOG");
    if (!value || !platform::is_valid_utf8(*value)) return default_filter();
    auto parsed = parse(*value);
    return parsed ? *parsed : default_filter();
}

bool LogFilter::passes(log::Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // A plain prefix test that knows no "::" borders, so "kzo" also covers "kzo_ipc". The
        // empty target of a bare level matches everything.
        if (!target.starts_with(d.target)) continue;
        // With equal lengths the later directive wins: "kzo=info,kzo=off" silences kzo.
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    // A matching "off" ends here too: it does not fall back to a shorter directive that would let
    // the event pass.
    if (!best || !best->level) return false;
    // Error is the most severe and has the smallest value.
    return static_cast<int>(level) <= static_cast<int>(*best->level);
}

}  // namespace kzo::crash
