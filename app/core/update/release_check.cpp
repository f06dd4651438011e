/*
 * Turns release data that has already been fetched into a decision: up to date, failed, or a newer
 * release with its files. The feed's JSON goes through tag cleaning and version comparison before
 * its other fields are read, while the changelog parser serves the path that has no feed. The
 * functions keep no state between calls, and only the address setup looks outside its arguments,
 * at the environment.
 */
#include "app/core/update/release_check.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include <charconv>

#include "app/core/view/jobs/error_texts.hpp"
#include "json/reader.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/installers/installers.hpp"

namespace kzo::app {

namespace {

// A build setting (KZO_REPOSITORY_PATH in the CMake cache): owner "/" name, put into addresses as it is.
#ifndef KZO_REPOSITORY_PATH
#define KZO_REPOSITORY_PATH "kivo-downloads/kivodownloadmanager"
#endif
#ifndef KZO_UPDATE_SERVER
// Must be a string literal, also when the build overrides it, because the feed's address is formed
// by joining it to the next literal.
#define KZO_UPDATE_SERVER "https://updates.kivodownloadmanager.org"
#endif

std::string env_or(const char* name, std::string fallback) {
    std::optional<std::string> value = platform::env_var(name);
    if (value && platform::is_valid_utf8(*value)) return *value;
    return fallback;
}

std::string_view trim_view(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The whole part must be digits after at most one "+": "+7" gives 7, while "", "++7", "-7", "7a"
// and a number too large for 64 bits give none.
std::optional<std::uint64_t> plain_number(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// That lets release_version refuse stray dots. The parts are views into the caller's text and must
// not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t dot = text.find('.', at);
        parts.push_back(text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) return parts;
        at = dot + 1;
    }
}

std::string string_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const std::string* text = value ? value->if_string() : nullptr;
    return text ? *text : std::string();
}

// The first n Unicode characters.
std::string first_chars(std::string_view text, std::size_t n) {
    // Advances by whole decoded characters, so the cut never falls inside a multi-byte one; a text
    // shorter than n comes back whole.
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < n; ++count) {
        char32_t cp = 0;
        at += platform::decode_utf8(text, at, cp);
    }
    return std::string(text.substr(0, at));
}

}  // namespace

UpdateAddresses update_addresses_from_process() {
    UpdateAddresses a;
    a.feed = env_or("KZO_UPDATE_FEED", KZO_UPDATE_SERVER "/kzo/latest.json");
    a.web = env_or("KZO_UPDATE_WEB", "https://github.com");
    a.raw = env_or("KZO_UPDATE_RAW", "https://raw.githubusercontent.com");
    a.repository = KZO_REPOSITORY_PATH;
    return a;
}

// Only the part before the first "-" has to be numeric, and the suffix is kept unchecked:
// "v1.4.0-rc1" gives "1.4.0-rc1", while "v1..4" and "nightly" are refused.
std::expected<std::string, CatalogueText> release_version(std::string_view tag) {
    std::string_view text = trim_view(tag);
    while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    const auto no_version = [] { return std::unexpected(CatalogueText{"the release has no version"}); };
    if (text.empty()) return no_version();
    for (std::string_view part : split_dots(text.substr(0, text.find('-'))))
        if (!plain_number(part)) return no_version();
    return std::string(text);
}

std::pair<std::vector<std::uint64_t>, bool> version_numbers(std::string_view text) {
    const std::size_t dash = text.find('-');
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : split_dots(text.substr(0, dash)))
        numbers.push_back(plain_number(trim_view(part)).value_or(0));
    return {std::move(numbers), dash == std::string_view::npos};
}

// Parts are compared as numbers, so 1.10 is newer than 1.9, and the shorter list is filled with
// zeros, so 1.2 equals 1.2.0. With equal numbers a version without "-" beats one with it: 1.2.0 is
// newer than 1.2.0-rc1. The suffix text itself isn't compared, so rc2 doesn't count as newer than
// rc1.
bool is_newer_version(std::string_view candidate, std::string_view current) {
    auto [a, a_final] = version_numbers(candidate);
    auto [b, b_final] = version_numbers(current);
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return a_final && !b_final;
}

std::optional<std::pair<std::string, std::string>> changelog_notes(std::string_view changelog,
                                                                   std::string_view version) {
    // The closing bracket is part of the match, so looking for 1.4 doesn't stop at "## [1.4.0]".
    const std::string heading = "## [" + std::string(version) + "]";
    std::vector<std::string_view> lines;
    // With "<=" a final newline yields one last empty line and an empty changelog yields a single
    // line; setting the position past the end is what stops the loop.
    for (std::size_t at = 0; at <= changelog.size();) {
        std::size_t end = changelog.find('\n', at);
        if (end == std::string_view::npos) end = changelog.size();
        std::string_view line = changelog.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with(heading)) ++i;
    if (i == lines.size()) return std::nullopt;
    std::string_view rest = lines[i].substr(heading.size());
    // Strips blanks, hyphens and en dashes between the bracket and the date, in any order. The en
    // dash takes three bytes in UTF-8, hence the longer step.
    for (;;) {
        if (rest.starts_with(" ") || rest.starts_with("-"))
            rest.remove_prefix(1);
        else if (rest.starts_with("\u2013"))
            rest.remove_prefix(3);
        else
            break;
    }
    std::string notes;
    // Deeper headings such as "### Fixed" don't start with "## " and so stay in the notes; the
    // next version's heading ends them.
    for (std::size_t j = i + 1; j < lines.size() && !lines[j].starts_with("## "); ++j) {
        if (j > i + 1) notes += '\n';
        notes += lines[j];
    }
    return std::pair{first_chars(rest, 10), std::string(trim_view(notes))};
}

std::optional<ReleaseAsset> read_feed_asset(const json::Value& element) {
    if (!element.is_object()) return std::nullopt;
    const json::Value* name = element.find("name");
    const json::Value* url = element.find("browser_download_url");
    if (!name || !url || !name->if_string() || !url->if_string()) return std::nullopt;
    return ReleaseAsset{*name->if_string(), *url->if_string()};
}

UpdateCheckResult read_feed(std::string_view body, std::string_view current) {
    auto parsed = json::parse(body);
    if (!parsed) return CheckFailed{std::move(parsed.error())};
    // JSON that parses but isn't an object is read as an empty one, so it ends as a release
    // without a version. The empty value is a named local because the reference below may be bound
    // to it.
    const json::Value empty = json::Value::object();
    const json::Value& doc = parsed->is_object() ? *parsed : empty;
    auto version = release_version(string_member(doc, "tag_name"));
    if (!version) return CheckFailed{version.error()};
    if (!is_newer_version(*version, current)) return UpToDate{};
    ProgramRelease release;
    release.version = *version;
    // Ten characters keep just the day of an ISO 8601 timestamp.
    release.date = first_chars(string_member(doc, "published_at"), 10);
    release.notes = string_member(doc, "body");
    release.page = string_member(doc, "html_url");
    // Entries without a text name and address are skipped rather than failing the check, so a
    // release may come back with no assets.
    const json::Value* assets = doc.find("assets");
    if (assets && assets->if_array())
        for (const json::Value& element : *assets->if_array())
            if (auto asset = read_feed_asset(element)) release.assets.push_back(std::move(*asset));
    return release;
}

std::string address_encode(std::string_view text) {
    return platform::percent_encoded(text);
}

}  // namespace kzo::app
