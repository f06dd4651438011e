#include "app/window/main/list/log_line_texts.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {

namespace {

// One kind of line the engine writes: its English with "{name}" where a value stands, which is also the
// catalogue's source text. A line with a count names the count {n} and gives the English for one too.
struct LineKind {
    std::string_view stored;
    std::string_view one = {};
};

// The specific lines stand before the general ones they would also match.
constexpr std::array kKinds = {
    LineKind{"Connecting to {host}"},
    LineKind{"Connection {n}: much slower than the other connections; reconnecting"},
    LineKind{"Connection {n}: {failure}; retrying"},
    LineKind{"{host} allows {n} connections", "{host} allows {n} connection"},
    LineKind{"Stopped"},
    LineKind{"Failed: {failure}"},
    LineKind{"Stopped by the user: the file keeps the {size} received"},
    LineKind{"Starting over: the server does not accept ranges"},
    LineKind{"Starting over: the server does not accept REST"},
    LineKind{"Starting over: {reason}"},
    LineKind{"Continuing the download this name was left by"},
    LineKind{"Complete: {path}"},
    LineKind{"The server does not support ranges; starting over"},
    LineKind{"Resuming at {size}"},
    LineKind{"The server sent the whole file; starting over"},
    LineKind{"The server ignores ranges: one connection goes on alone, and the download can't be resumed"},
    LineKind{"Writing to the disk is slow ({ms} ms for {size})"},
    LineKind{"Size unknown"},
    LineKind{"Size: {size}; the server does not accept ranges"},
    LineKind{"Size: {size}; the server accepts ranges"},
    LineKind{"Saved beside the existing file: {name}"},
    LineKind{"Verifying the {algorithm} checksum"},
    LineKind{"Downloaded, but the server's {algorithm} checksum didn't match; the file may still be fine"},
    LineKind{"FTP through a SOCKS proxy uses passive mode"},
    LineKind{"The server refused the default identity; downloading as {agent}"},
    LineKind{"{host} refused over {family}, downloading over {other}"},
    LineKind{"{host} refused over {family}; its {other} addresses can't be reached through {adapter}"},
    LineKind{"The unlocked address has expired; asking {service} again"},
    LineKind{"The unlocked address stopped working ({failure}); asking {service} again"},
    LineKind{"The unlocked address has expired; {service} was asked again {n} times already",
             "The unlocked address has expired; {service} was asked again {n} time already"},
    LineKind{"The unlocked address stopped working ({failure}); {service} was asked again {n} times already",
             "The unlocked address stopped working ({failure}); {service} was asked again {n} time already"},
    LineKind{"{service} no longer unlocks the link"},
    LineKind{"AllDebrid is preparing the link (about {seconds} s)"},
    LineKind{"{failure}; asking again"},
};

struct Piece {
    bool value = false;
    std::string_view text;  // the words as written, or the value's name
};

std::vector<Piece> cut(std::string_view pattern) {
    std::vector<Piece> pieces;
    while (!pattern.empty()) {
        const std::size_t open = pattern.find('{');
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            pieces.push_back({false, pattern});
            break;
        }
        if (open > 0) pieces.push_back({false, pattern.substr(0, open)});
        pieces.push_back({true, pattern.substr(open + 1, close - open - 1)});
        pattern.remove_prefix(close + 1);
    }
    return pieces;
}

bool is_count(std::string_view name) {
    return name == "n" || name == "ms" || name == "seconds" || name == "code";
}

bool all_digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

using Values = std::vector<std::pair<std::string_view, std::string_view>>;

// The line's values when it is of this kind. A value runs to the first place its following words stand
// (the last one to the line's end), so a value holding those words is only whole at the end of a line.
std::optional<Values> match(std::string_view pattern, std::string_view line) {
    const std::vector<Piece> pieces = cut(pattern);
    Values values;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (!piece.value) {
            if (line.substr(at, piece.text.size()) != piece.text) return std::nullopt;
            at += piece.text.size();
            continue;
        }
        std::size_t end = line.size();
        if (i + 1 < pieces.size()) {
            const std::string_view next = pieces[i + 1].text;
            end = i + 2 == pieces.size() ? (line.ends_with(next) ? line.size() - next.size() : line.npos)
                                         : line.find(next, at + 1);
        }
        if (end == line.npos || end <= at) return std::nullopt;
        const std::string_view value = line.substr(at, end - at);
        if (is_count(piece.text) && !all_digits(value)) return std::nullopt;
        values.emplace_back(piece.text, value);
        at = end;
    }
    if (at != line.size()) return std::nullopt;
    return values;
}

constexpr std::string_view kFailureContext = "failure";

std::optional<std::string_view> failure_translation(std::string_view text) {
    const i18n::LookupKey keys[] = {{kFailureContext, text}, {{}, text}};
    return i18n::lookup_translation(i18n::language_index(), keys);
}

// The transport's failures as the log words them, beside the catalogue's words the windows show them in.
struct FailureKind {
    std::string_view logged;
    std::string_view shown;
};

constexpr std::array kFailures = {
    FailureKind{"server answered {status}", "the server answered {status}"},
    FailureKind{"server busy ({status})", "the server is busy ({status}); try again later"},
    FailureKind{"server sent an unexpected range: {detail}",
                "the server sent an unexpected part of the file ({detail})"},
    FailureKind{"connection closed before the segment was complete",
                "the connection closed before the part was complete"},
    FailureKind{"the server does not support ranges",
                "the server can't send parts of the file, so it can't be resumed"},
    FailureKind{"the FTP server answered {code} {reply}", "the FTP server answered {code} {reply}"},
    FailureKind{"{problem} ({cause})", "{problem} ({cause})"},
};

// A failure or reason inside a line, in the language when the catalogue words it; else as written.
std::string nested_text(std::string_view value) {
    if (const auto found = failure_translation(value)) return std::string(*found);
    for (const FailureKind& kind : kFailures) {
        const auto values = match(kind.logged, value);
        if (!values) continue;
        std::vector<std::string> texts;
        for (const auto& [name, part] : *values) {
            const auto problem = name == "problem" ? failure_translation(part) : std::nullopt;
            if (name == "problem" && !problem) return std::string(value);
            texts.emplace_back(problem ? *problem : part);
        }
        std::vector<i18n::NamedValue> named;
        for (std::size_t i = 0; i < texts.size(); ++i) named.push_back({(*values)[i].first, texts[i]});
        return i18n::format_named(
            i18n::translate_with_context(i18n::language_index(), kFailureContext, kind.shown), named);
    }
    return std::string(value);
}

// A size as the engine writes it ("1023 bytes", "1.50 KB") in the language's units and number format; a
// size past the units the catalogue words (TB, PB) as written.
std::string shown_size(std::string_view value) {
    const std::size_t space = value.find(' ');
    if (space == value.npos) return std::string(value);
    const std::string_view number = value.substr(0, space);
    const std::string_view unit = value.substr(space + 1);
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = point == number.npos ? std::string_view() : number.substr(point + 1);
    if (whole.empty() || !all_digits(whole) || !all_digits(fraction)) return std::string(value);
    if (unit == "bytes" && fraction.empty()) {
        std::uint64_t n = 0;
        if (std::from_chars(whole.data(), whole.data() + whole.size(), n).ec != std::errc())
            return std::string(value);
        return i18n::plural_text(n, "{n} byte", "{n} bytes");
    }
    const std::string_view unit_template = unit == "KB"   ? i18n::kKbTemplate
                                           : unit == "MB" ? i18n::kMbTemplate
                                           : unit == "GB" ? i18n::kGbTemplate
                                                          : std::string_view();
    double x = 0;
    if (unit_template.empty() ||
        std::from_chars(number.data(), number.data() + number.size(), x).ec != std::errc())
        return std::string(value);
    return i18n::size_unit_text(x, static_cast<int>(fraction.size()), unit_template);
}

std::string shown(const LineKind& kind, const Values& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    std::uint64_t count = 0;
    for (const auto& [name, value] : values) {
        const bool nested = name == "failure" || name == "reason";
        texts.push_back(nested           ? nested_text(value)
                        : name == "size" ? shown_size(value)
                                         : std::string(value));
        if (name == "n") std::from_chars(value.data(), value.data() + value.size(), count);
    }
    std::vector<i18n::NamedValue> named;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (kind.one.empty() || values[i].first != "n") named.push_back({values[i].first, texts[i]});
    if (!kind.one.empty()) return i18n::format_named(i18n::plural_text(count, kind.one, kind.stored), named);
    return i18n::format_named(i18n::translate(kind.stored), named);
}

}  // namespace

std::string shown_log_line(std::string_view stored) {
    if (i18n::is_english()) return std::string(stored);
    for (const LineKind& kind : kKinds)
        if (auto values = match(kind.stored, stored)) return shown(kind, *values);
    return std::string(stored);
}

}  // namespace kzo::window
