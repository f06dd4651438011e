/*
 * Turns stored downloads into the records handed out as JSON, and selects among those records.
 * build_download_info joins an item with its live transfer, if there is one. filter_downloads then
 * keeps the records that meet a set of criteria, while select_recent searches, counts, sorts and
 * cuts. fit_recent_summary writes that result and drops records from the end until the text fits,
 * so it relies on the newest-first order select_recent leaves. Both searches compare against text
 * lowered by search_lower, so the words looked for must be lowered too.
 */
#include "model/download_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "i18n/text_case.hpp"
#include "json/codec.hpp"
#include "platform/text/text.hpp"

namespace kzo::model {

namespace {

// A value absent from the variants table gives an empty name, which state_group_name puts in no
// group.
std::string_view status_name(DownloadStatus s) {
    for (const auto& v : json::Enumeration<DownloadStatus>::variants)
        if (v.value == s) return v.name;
    return "";
}

// Saturates at both ends, because casting a double outside the integer's range is undefined.
std::uint64_t clamp_u64(double v) {
    if (!(v > 0)) return 0;  // also NaN
    // As a double this literal is 2^64, so whatever is below it fits.
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string debug_text(std::string_view s) {
    return platform::debug_quoted(s);
}

template <class Range>
std::string debug_list(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& s : items) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(s);
    }
    return out + "]";
}

}  // namespace

// A custom category is looked up by id and so gives its current name; an id the settings don't
// hold gives "?".
std::string category_key(const CategoryKind& category, const Settings& settings) {
    if (category.kind != Category::Custom) return std::string(builtin_category_name(category.kind));
    for (const CustomCategory& c : settings.custom_categories)
        if (c.id == category.id) return c.name;
    return "?";
}

// Drops the text from the first colon of the user part up to the last @: "u:p@host" becomes
// "u@host". Without a scheme, an @ or a colon before it, the address comes back unchanged.
std::string without_password(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    std::size_t start = scheme_end + 3;
    // Stopping at the first of these keeps an @ or colon in the path or query from being taken for
    // sign-in data.
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = url.size();
    std::string_view authority = url.substr(start, end - start);
    // The last @ is the divider, so a password that itself holds an @ is removed whole:
    // "u:a@b@host" becomes "u@host".
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(authority.substr(0, colon)) +
           std::string(authority.substr(at)) + std::string(url.substr(end));
}

// With `reduced` set, the path and `exists` are left out and the URL loses its password; the other
// members are filled the same way.
DownloadInfo build_download_info(const Item& item, const Settings& settings, bool reduced,
                                 std::optional<bool> exists, const std::optional<LiveTransfer>& live) {
    DownloadInfo d;
    d.id = item.id;
    d.file = item.file_name;
    d.url = reduced ? without_password(item.url) : item.url;
    if (!reduced) {
        // Lossy: a path that is not UTF-8 still names the download.
        std::string raw = item.dest.string();
        if (platform::is_valid_utf8(raw)) {
            d.path = std::move(raw);
        } else {
            for (std::size_t i = 0; i < raw.size();) {
                std::size_t n = platform::utf8_sequence_length(raw, i);
                if (n == 0) {
                    // Each undecodable byte becomes its own U+FFFD, and stepping a single byte
                    // lets decoding resume at the next valid sequence.
                    d.path += "\xEF\xBF\xBD";
                    ++i;
                } else {
                    d.path.append(raw, i, n);
                    i += n;
                }
            }
        }
    }
    d.status = std::string(status_name(item.status));
    d.size = item.size;
    d.downloaded = item.downloaded;
    d.speed = live ? clamp_u64(live->speed) : 0;
    d.added = item.added;
    d.category = category_key(item.category, settings);
    if (item.status == DownloadStatus::Error) d.error = item.error;
    // The speed test also keeps the division below away from zero. Size 1000, done 400 and speed
    // 250 give 600 / 250 = 2.4, rounded to 2.
    if (item.status == DownloadStatus::Downloading && item.size && live && live->speed > 1 &&
        live->can_estimate) {
        // More than the size arrived (a server that sent extra): nothing is missing.
        std::uint64_t missing = live->done > *item.size ? 0 : *item.size - live->done;
        double left = std::round(static_cast<double>(missing) / live->speed);
        d.left = clamp_u64(left);
    }
    if (item.status == DownloadStatus::Complete && !reduced) d.exists = exists;
    // The time comes from the last log entry, so an entry appended after completion would move it.
    if (item.status == DownloadStatus::Complete && !item.log.empty())
        d.finished = static_cast<std::int64_t>(item.log.back().first);
    // A magnet waiting for its file list has no torrent record yet, and is a torrent download all the same.
    const bool torrent = item.torrent || item.remote || is_magnet(item.url);
    // The first match wins: an item that is both a torrent and a video is reported as a torrent.
    if (torrent)
        d.kind = "torrent";
    else if (item.video)
        d.kind = "video";
    else if (item.gallery)
        d.kind = "gallery";
    d.redownload = !live && !torrent && !item.video && !item.gallery && !item.zip;
    return d;
}

// Queued and Stopped have no group: select_recent counts them under `all` alone, and its state
// filters remove them.
std::optional<std::string_view> state_group_name(std::string_view status) {
    if (status == "Downloading") return "running";
    if (status == "Complete") return "done";
    if (status == "Error") return "failed";
    return std::nullopt;
}

std::string search_lower(std::string_view text) {
    return i18n::lower_text(text);
}

// Unset criteria are skipped and the set ones must all hold. The search text is one phrase,
// compared as given, so it must arrive already lowered; select_recent splits its words instead.
bool matches_api_filter(const DownloadInfo& d, const ApiFilter& filter) {
    if (filter.id && d.id != *filter.id) return false;
    if (filter.status && !platform::equal_ignoring_ascii_case(d.status, *filter.status)) return false;
    if (filter.search) {
        if (search_lower(d.file).find(*filter.search) == std::string::npos &&
            search_lower(d.url).find(*filter.search) == std::string::npos)
            return false;
    }
    // Either the key or the listed name will do: with key "Music" and name "Musik", both find a
    // download whose category is "Music".
    if (filter.category && !platform::equal_ignoring_ascii_case(d.category, *filter.category)) {
        bool by_name =
            std::any_of(filter.categories.begin(), filter.categories.end(), [&](const CategoryInfo& c) {
                return platform::equal_ignoring_ascii_case(c.key, d.category) &&
                       platform::equal_ignoring_ascii_case(c.name, *filter.category);
            });
        if (!by_name) return false;
    }
    // A list that is set but empty matches no download, unlike one that is unset.
    if (filter.queue_ids &&
        std::find(filter.queue_ids->begin(), filter.queue_ids->end(), d.id) == filter.queue_ids->end())
        return false;
    return true;
}

std::vector<DownloadInfo> filter_downloads(std::span<const DownloadInfo> downloads, const ApiFilter& filter) {
    std::vector<DownloadInfo> out;
    for (const DownloadInfo& d : downloads)
        if (matches_api_filter(d, filter)) out.push_back(d);
    return out;
}

// The id decides what is newest; the `added` time isn't consulted.
void sort_newest_first(std::vector<DownloadInfo>& downloads) {
    std::stable_sort(downloads.begin(), downloads.end(),
                     [](const DownloadInfo& a, const DownloadInfo& b) { return a.id > b.id; });
}

std::string unknown_status_text(std::string_view given) {
    static constexpr std::array<std::string_view, 5> kNames = {"Queued", "Downloading", "Stopped", "Complete",
                                                               "Error"};
    return "Unknown status " + debug_text(given) + ": use one of " + debug_list(kNames) + ".";
}

std::string unknown_queue_text(std::string_view given, std::span<const std::string> queue_names) {
    return "Unknown queue " + debug_text(given) + ": the app has queues " + debug_list(queue_names) + ".";
}

// Runs of spaces yield no empty words, and blank text yields no words at all, which makes
// select_recent keep every download.
std::vector<std::string> split_search_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(text, i, cp);
        if (n == 0) {
            current += text[i];
            ++i;
            continue;
        }
        if (is_unicode_space(cp)) {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next word.
            current.clear();
        } else {
            current.append(text.substr(i, n));
        }
        i += n;
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

void write_download_info(const DownloadInfo& info, json::Writer& w) {
    json::write(info, w);
}

// Writes a key and its array, so the caller must have an object open in the writer;
// write_icons_field needs the same.
void write_downloads_field(json::Writer& w, std::span<const DownloadInfo> downloads) {
    w.key("downloads");
    w.begin_array();
    for (const DownloadInfo& d : downloads) write_download_info(d, w);
    w.end_array();
}

void write_icons_field(json::Writer& w, const std::map<std::string, std::string>& icons) {
    w.key("icons");
    w.begin_object();
    for (const auto& [key, picture] : icons) {
        w.key(key);
        w.string_value(picture);
    }
    w.end_object();
}

std::string write_recent_summary(const RecentAnswer& answer) {
    json::Writer w;
    w.begin_object();
    write_downloads_field(w, answer.downloads);
    w.key("counts");
    json::write(answer.counts, w);
    w.key("running");
    w.unsigned_value(answer.running);
    w.key("speed");
    w.unsigned_value(answer.speed);
    write_icons_field(w, answer.icons);
    w.key("share");
    w.bool_value(answer.share);
    w.end_object();
    if (w.failed()) return {};
    return w.take_text();
}

RecentAnswer select_recent(std::vector<DownloadInfo> all, std::string_view search,
                           std::string_view state_filter, std::size_t limit, std::uint64_t total_speed) {
    RecentAnswer out;
    out.speed = total_speed;
    // Counted over the whole input, before the search and before the loop below moves entries out
    // of `all`. This total can therefore exceed counts.running.
    for (const DownloadInfo& d : all)
        if (state_group_name(d.status) == std::optional<std::string_view>("running")) ++out.running;
    std::vector<std::string> words = split_search_words(search_lower(search));
    std::vector<DownloadInfo> kept;
    for (DownloadInfo& d : all) {
        std::string file = search_lower(d.file);
        std::string url = search_lower(d.url);
        // Each word must occur in the file name or the URL, but different words may match in
        // different ones.
        bool every = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return file.find(word) != std::string::npos || url.find(word) != std::string::npos;
        });
        if (every) kept.push_back(std::move(d));
    }
    // The counts are taken after the search but before the state filter, so choosing a state
    // doesn't change them.
    out.counts.all = kept.size();
    for (const DownloadInfo& d : kept) {
        auto g = state_group_name(d.status);
        if (g == std::optional<std::string_view>("running")) ++out.counts.running;
        if (g == std::optional<std::string_view>("done")) ++out.counts.done;
        if (g == std::optional<std::string_view>("failed")) ++out.counts.failed;
    }
    // Any other filter text, the empty one included, leaves the list whole.
    if (state_filter == "running" || state_filter == "done" || state_filter == "failed")
        std::erase_if(kept,
                      [&](const DownloadInfo& d) { return state_group_name(d.status) != state_filter; });
    sort_newest_first(kept);
    // The cut must follow the sort, or newer downloads could be lost; the counts still cover what
    // was cut.
    kept.resize(std::min({kept.size(), limit, kRecentLimit}));
    out.downloads = std::move(kept);
    return out;
}

// Shrinks `answer` itself along with the text, while its counts stay as they were. With no
// downloads left to drop, the text is returned even if it is still above the limit.
std::string fit_recent_summary(RecentAnswer& answer) {
    std::string text = write_recent_summary(answer);
    while (text.size() > kRecentMaxBytes && !answer.downloads.empty()) {
        // Copied first, because pop_back destroys the entry that holds it.
        std::optional<std::string> icon = answer.downloads.back().icon;
        answer.downloads.pop_back();
        // Several downloads can share an icon, so its picture goes only with the last one that
        // uses it.
        if (icon && std::none_of(answer.downloads.begin(), answer.downloads.end(),
                                 [&](const DownloadInfo& d) { return d.icon == icon; }))
            answer.icons.erase(*icon);
        text = write_recent_summary(answer);
    }
    return text;
}

RecentActAnswer refused_act_answer(std::string why) {
    return RecentActAnswer{false, std::move(why)};
}

// A failed write gives an empty string.
std::string write_act_answer(const RecentActAnswer& answer) {
    return json::write_text(answer).value_or(std::string());
}

}  // namespace kzo::model
