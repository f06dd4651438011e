/*
 * Turns the text of a folder listing into entries, one line at a time, and drops the lines it
 * cannot read instead of failing the whole listing. parse_listing cuts the body into lines and
 * hands each to the MLSD reader or to the LIST reader, which picks the DOS or Unix form by the
 * first character. The three line readers end in finish_entry, the one place where a name is
 * checked and local_name is filled in. No state is kept between lines; the current year is passed
 * in by the caller.
 */
#include "engine/ftp/listing.hpp"

#include <array>
#include <charconv>
#include <ctime>

#include "engine/naming/file_name.hpp"
#include "platform/text/text.hpp"

namespace kzo::ftp {

namespace {

// The whole text must be a number that fits: "12" gives 12, while "", "12a" and a value above 64
// bits give none.
std::optional<std::uint64_t> to_u64(std::string_view text) {
    std::uint64_t v = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<int> to_int(std::string_view text) {
    int v = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// timegm reads the fields as UTC, whatever the computer's time zone, and carries fields that are
// out of range over: 30 February 2024 becomes 1 March.
std::int64_t utc_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

// ".", "..", empty names and names with a separator or a line break would leave the folder.
bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length of 5 is given because the set ends in a NUL, which a plain string literal would
    // lose.
    return name.find_first_of(std::string_view("/\\\r\n\0", 5)) == std::string_view::npos;
}

// The check runs on the server's name, before safe_file_name makes the local one, so a refused
// name is not repaired into an entry.
std::optional<FtpEntry> finish_entry(FtpEntry entry) {
    if (!is_safe_entry_name(entry.name)) return std::nullopt;
    entry.local_name = engine::safe_file_name(entry.name);
    return entry;
}

// Splits off up to count words, taking runs of spaces as one gap. The words are views into text,
// which parse_unix_line relies on to find a word's position in its line. With fewer words than
// asked for, the result is shorter, so callers check its size.
std::vector<std::string_view> split_words(std::string_view text, std::size_t count, std::string_view* rest) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (words.size() < count) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        const auto end = text.find(' ', i);
        words.push_back(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? text.size() : end;
    }
    if (rest) {
        // Exactly one separating space is taken, so names beginning with spaces stay whole.
        *rest = i < text.size() ? text.substr(i + 1) : std::string_view();
    }
    return words;
}

// Gives 1 to 12, or 0 for anything that is not an English three-letter month; parse_unix_line uses
// the 0 to find out where the date starts.
int month_number(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (platform::equal_ignoring_ascii_case(name, kMonths[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<FtpEntry> parse_unix_line(std::string_view line, int now_year) {
    // "-rw-r--r--   1 owner group   1234 Jan  2 03:04 name" (some servers leave out the group).
    std::string_view rest;
    auto words = split_words(line, 8, &rest);
    // A "total 12" line has two words and ends here. The first word must hold the type letter and
    // nine permission letters.
    if (words.size() < 8 || words[0].size() < 10) return std::nullopt;
    // Without a group the date starts one word earlier.
    std::size_t month_at = 5;
    // The usual place is tried first, so an owner or group column that happens to read like a
    // month does not shift the date.
    if (month_number(words[5]) == 0 && month_number(words[4]) != 0) month_at = 4;
    std::string_view size_word = words[month_at - 1];
    std::string_view name;
    std::vector<std::string_view> date;
    if (month_at == 5) {
        date = {words[5], words[6], words[7]};
        name = rest;
    } else {
        date = {words[4], words[5], words[6]};
        // Without a group the eighth word already belongs to the name. The name is cut from the
        // line at that word's position, so "my file.txt" keeps its space.
        name = line.substr(static_cast<std::size_t>(words[7].data() - line.data()));
    }
    const int month = month_number(date[0]);
    const auto day = to_int(date[1]);
    if (month == 0 || !day) return std::nullopt;
    FtpEntry entry;
    switch (words[0][0]) {
        case '-':
            entry.kind = FtpEntryKind::File;
            break;
        case 'd':
            entry.kind = FtpEntryKind::Folder;
            break;
        case 'l':
            entry.kind = FtpEntryKind::Link;
            break;
        default:
            entry.kind = FtpEntryKind::Other;
            break;
    }
    // An unreadable size leaves the entry without one; the line itself is still used.
    entry.size = to_u64(size_word);
    int year = now_year, hour = 0, minute = 0;
    // The last date column holds a time or a year: "03:04" sets hour 3 and minute 4 and keeps
    // now_year, while "2023" sets the year and leaves midnight.
    if (const auto colon = date[2].find(':'); colon != std::string_view::npos) {
        const auto h = to_int(date[2].substr(0, colon));
        const auto m = to_int(date[2].substr(colon + 1));
        if (!h || !m) return std::nullopt;
        hour = *h;
        minute = *m;
    } else if (const auto y = to_int(date[2])) {
        year = *y;
    } else {
        return std::nullopt;
    }
    entry.modified = utc_time(year, month, *day, hour, minute, 0);
    // A link is written "name -> target"; the part from the first arrow on is cut off. Other kinds
    // keep an arrow as part of their name.
    if (entry.kind == FtpEntryKind::Link) {
        if (const auto arrow = name.find(" -> "); arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    entry.name = std::string(name);
    return finish_entry(std::move(entry));
}

std::optional<FtpEntry> parse_dos_line(std::string_view line) {
    // "01-02-24  03:04PM       <DIR>          folder" or "... 1234 name".
    std::string_view rest;
    auto words = split_words(line, 3, &rest);
    // The two dashes at fixed places tell a date such as "01-02-24" from other text that starts
    // with a digit.
    if (words.size() < 3 || words[0].size() != 8 || words[0][2] != '-' || words[0][5] != '-')
        return std::nullopt;
    const auto month = to_int(words[0].substr(0, 2));
    const auto day = to_int(words[0].substr(3, 2));
    auto year = to_int(words[0].substr(6, 2));
    const auto colon = words[1].find(':');
    // After the colon there must be room for two minute digits and AM or PM, so the substr calls
    // below stay within the word: "03:04PM" has its colon at 2 and needs 7 characters.
    if (!month || !day || !year || colon == std::string_view::npos || words[1].size() < colon + 5)
        return std::nullopt;
    auto hour = to_int(words[1].substr(0, colon));
    const auto minute = to_int(words[1].substr(colon + 1, 2));
    const auto half = words[1].substr(colon + 3);
    if (!hour || !minute) return std::nullopt;
    // 03 PM becomes 15 and 12 PM stays 12; 12 AM becomes 0.
    if (platform::equal_ignoring_ascii_case(half, "PM") && *hour < 12) *hour += 12;
    if (platform::equal_ignoring_ascii_case(half, "AM") && *hour == 12) *hour = 0;
    *year += *year < 70 ? 2000 : 1900;
    FtpEntry entry;
    if (words[2] == "<DIR>") {
        entry.kind = FtpEntryKind::Folder;
    } else if (auto size = to_u64(words[2])) {
        entry.kind = FtpEntryKind::File;
        entry.size = size;
    } else {
        return std::nullopt;
    }
    // The name starts after the padding that follows the size column.
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    entry.name = std::string(rest.substr(i));
    entry.modified = utc_time(*year, *month, *day, *hour, *minute, 0);
    return finish_entry(std::move(entry));
}

}  // namespace

std::optional<std::int64_t> parse_ftp_time(std::string_view text) {
    if (text.size() < 14) return std::nullopt;
    for (std::size_t i = 0; i < 14; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    if (text.size() > 14 && text[14] != '.') return std::nullopt;
    // The loop above has proved these characters to be digits, so to_int has a value to
    // dereference.
    auto n = [&](std::size_t at, std::size_t len) { return *to_int(text.substr(at, len)); };
    return utc_time(n(0, 4), n(4, 2), n(6, 2), n(8, 2), n(10, 2), n(12, 2));
}

std::optional<FtpEntry> parse_mlsd_line(std::string_view line) {
    // The first space ends the facts. Everything after it is the name, so further spaces stay in
    // the name.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    FtpEntry entry;
    bool typed = false;
    std::string_view facts = line.substr(0, space);
    while (!facts.empty()) {
        const auto semi = facts.find(';');
        const auto fact = facts.substr(0, semi);
        facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
        const auto eq = fact.find('=');
        // A fact without "=" is passed over, as is a key that is not known below.
        if (eq == std::string_view::npos) continue;
        const auto key = fact.substr(0, eq);
        const auto value = fact.substr(eq + 1);
        if (platform::equal_ignoring_ascii_case(key, "type")) {
            typed = true;
            // These are the listed folder itself and its parent, not entries in it.
            if (platform::equal_ignoring_ascii_case(value, "cdir") ||
                platform::equal_ignoring_ascii_case(value, "pdir")) {
                return std::nullopt;
            }
            if (platform::equal_ignoring_ascii_case(value, "file")) {
                entry.kind = FtpEntryKind::File;
            } else if (platform::equal_ignoring_ascii_case(value, "dir")) {
                entry.kind = FtpEntryKind::Folder;
            } else if (value.size() >= 7 &&
                       platform::equal_ignoring_ascii_case(value.substr(0, 7), "OS.unix") &&
                       value.find("link") != std::string_view::npos) {
                entry.kind = FtpEntryKind::Link;
            } else {
                entry.kind = FtpEntryKind::Other;
            }
        } else if (platform::equal_ignoring_ascii_case(key, "size")) {
            entry.size = to_u64(value);
        } else if (platform::equal_ignoring_ascii_case(key, "modify")) {
            entry.modified = parse_ftp_time(value);
        }
    }
    // Without a type fact the line cannot be told from stray text, so it is dropped.
    if (!typed) return std::nullopt;
    entry.name = std::string(line.substr(space + 1));
    return finish_entry(std::move(entry));
}

std::optional<FtpEntry> parse_list_line(std::string_view line, int now_year) {
    if (line.empty()) return std::nullopt;
    // A Unix line starts with a type letter or a dash, so a leading digit means the DOS form.
    if (line[0] >= '0' && line[0] <= '9') return parse_dos_line(line);
    return parse_unix_line(line, now_year);
}

std::vector<FtpEntry> parse_listing(std::string_view body, bool mlsd, int now_year) {
    std::vector<FtpEntry> out;
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        // Lines may end in CR LF or in LF alone; a CR left in place would make finish_entry refuse
        // the name.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto entry = mlsd ? parse_mlsd_line(line) : parse_list_line(line, now_year);
        if (entry) out.push_back(std::move(*entry));
    }
    return out;
}

}  // namespace kzo::ftp
