/*
 * Decides whether a download can be looked into as a remote ZIP, turns the listing found into rows
 * with ticks, and turns the ticked rows into the pick the download keeps. The look's answer
 * arrives in a slot that is read only under its mutex; ZipRows has no lock of its own. In ZipRows,
 * names, sizes and ticks are parallel vectors filled together by zip_rows, and the tick setters
 * keep the running count and size in step with them. zip_pick_of then reads the ticks, and its
 * choice feeds the record.
 */
#include "app/core/view/links/zip_pick.hpp"

#include <algorithm>

#include "engine/failure/failure_texts.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/net/error_texts.hpp"
#include "extract/extract_error.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Only the first argument is folded, so the second must already be lower case. Folding A to Z by
// hand keeps the result independent of the locale.
bool lower_equals(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool leap_year(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly; zip_modified checks that before
// it calls.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
    static constexpr std::array<std::uint32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && leap_year(year)) return 29;
    return kDays[month - 1];
}

// Methods 0 (stored) and 8 (deflated) are the ones a single entry is taken out with.
bool takeable(const extract::ZipEntry& entry) {
    return !entry.encrypted && (entry.method == 0 || entry.method == 8);
}

}  // namespace

bool is_http_zip(const fs::path& save_as, std::string_view address) {
    const std::string name = save_as.filename().string();
    const std::size_t dot = name.rfind('.');
    // The name ".." needs its own test: its last dot is at index 1, so the test for a leading dot
    // would let it through.
    if (name == ".." || dot == std::string::npos || dot == 0) return false;
    if (!lower_equals(std::string_view(name).substr(dot + 1), "zip")) return false;
    // The scheme is whatever precedes the first colon, compared as typed; an address without a
    // colon never applies.
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = address.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

fs::path zip_pick_folder_of(const fs::path& zip) {
    std::string name = engine::safe_file_name_or_empty(extract::archive_base_name(zip));
    // Without this fallback an empty name would make the result the parent folder itself.
    if (name.empty()) name = "zip";
    const fs::path parent = zip.parent_path();
    return parent.empty() ? fs::path(name) : parent / name;
}

ZipLookStatus zip_look_status(bool applies, ZipLookSlot* look) {
    if (!applies) return {};
    ZipLookStatus status{true, std::string(i18n::translate("Looking inside the ZIP..."))};
    if (look == nullptr) return status;
    // Held until the return, so the answer cannot change between the test for it and the reading
    // of its error.
    std::lock_guard lock(look->mutex);
    if (!look->answer) return status;
    // True also when the look succeeded but brought no listing, so that case shows no line either.
    if (look->answer->has_value()) {
        status.line.reset();
    } else {
        status.line = engine::failure_text(look->answer->error());
    }
    return status;
}

std::optional<extract::ZipListing> look_listing(ZipLookSlot& look) {
    std::lock_guard lock(look.mutex);
    if (!look.answer || !look.answer->has_value()) return std::nullopt;
    // The two stars open the optional and the expected; what is left is itself an optional and may
    // be none. It is copied under the lock, and the slot keeps its answer.
    return **look.answer;
}

std::string zip_modified(std::uint16_t date, std::uint16_t time, const model::Regional& regional) {
    const std::uint32_t month = (date >> 5) & 0x0f;
    const std::uint32_t day = date & 0x1f;
    const std::uint32_t hour = time >> 11;
    const std::uint32_t minute = (time >> 5) & 0x3f;
    // Five bits of two-second steps reach 62, hence the check for 60 below.
    const std::uint32_t seconds = (time & 0x1f) * 2u;
    const std::int32_t year = (date >> 9) + 1980;
    if (month < 1 || month > 12 || day == 0 || hour >= 24 || minute >= 60 || seconds >= 60) return {};
    if (day > days_in_month(year, month)) return {};
    // The time goes in as seconds since midnight: 09:41:06 is 32400 + 2460 + 6 = 34866.
    return model::format_date_time(regional, model::Date{year, month, day},
                                   hour * 3600 + minute * 60 + seconds);
}

ZipRows zip_rows(const extract::ZipListing& listing, std::string_view file_name,
                 const std::vector<std::string>& previous, std::uint64_t first_ticks,
                 const model::Regional& regional) {
    ZipRows out;
    out.links = listing.skipped;
    out.archive_size = listing.archive_size;
    std::uint64_t total = 0;
    for (const extract::ZipEntry& entry : listing.entries) {
        if (entry.is_dir) continue;
        // Tested before takeable, so an encrypted link counts once, as a link.
        if (entry.is_link) {
            ++out.links;
            continue;
        }
        if (!takeable(entry)) {
            ++out.not_takeable;
            continue;
        }
        out.rows.push_back({entry.name, i18n::format_size(entry.compressed_size),
                            i18n::format_size(entry.size), zip_modified(entry.date, entry.time, regional)});
        out.names.push_back(entry.name);
        out.sizes.push_back(entry.size);
        // Matching is by name alone, so entries that share a picked name are all ticked.
        const bool picked = std::ranges::find(previous, entry.name) != previous.end();
        // The row is already in out.rows, so its size is this row's number counted from 1: with
        // first_ticks 1 only the first row passes, with 0 none.
        const bool ticked = picked || out.rows.size() <= first_ticks;
        out.ticks.push_back(ticked ? 1 : 0);
        if (ticked) {
            ++out.ticked;
            out.ticked_size += entry.size;
        }
        total += entry.size;
    }
    out.heading = i18n::isolate_text(U'\u2068', file_name) + "  (" +
                  i18n::plural_text(out.rows.size(), "{n} file", "{n} files") + ", " +
                  i18n::format_size(total) + ")";
    return out;
}

void set_zip_tick(ZipRows& rows, std::size_t row, bool ticked) {
    // Returning when the tick already has this value keeps a repeated call from counting the row
    // twice or subtracting a size that was never added.
    if (row >= rows.ticks.size() || row >= rows.sizes.size() || (rows.ticks[row] != 0) == ticked) return;
    rows.ticks[row] = ticked ? 1 : 0;
    if (ticked) {
        ++rows.ticked;
        rows.ticked_size += rows.sizes[row];
    } else {
        --rows.ticked;
        rows.ticked_size -= rows.sizes[row];
    }
}

void set_every_zip_tick(ZipRows& rows, bool ticked) {
    std::ranges::fill(rows.ticks, static_cast<std::uint8_t>(ticked ? 1 : 0));
    rows.ticked = ticked ? rows.ticks.size() : 0;
    // Summed again from zero, so the result does not depend on the ticks before.
    rows.ticked_size = 0;
    if (ticked)
        for (std::uint64_t size : rows.sizes) rows.ticked_size += size;
}

std::optional<ZipPickChoice> zip_pick_of(const ZipRows& rows) {
    ZipPickChoice choice;
    choice.archive_size = rows.archive_size;
    // The shortest vector sets the bound, so no index runs past one of the three.
    const std::size_t n = std::min({rows.names.size(), rows.sizes.size(), rows.ticks.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (rows.ticks[i] == 0) continue;
        choice.names.push_back(rows.names[i]);
        choice.total += rows.sizes[i];
    }
    if (choice.names.empty()) return std::nullopt;
    return choice;
}

model::ZipPick zip_pick_record(const ZipPickChoice& choice) {
    // The middle member starts empty; only names and archive size come from the choice, and its
    // total is not kept.
    return model::ZipPick{choice.names, {}, choice.archive_size};
}

std::string zip_pick_log_line(std::size_t files) {
    // The number and its noun go in as one phrase, so the plural form is chosen before the
    // sentence is filled.
    return i18n::format_named(i18n::translate("Only {files} picked inside the ZIP"),
                              {{"files", i18n::plural_text(files, "{n} file", "{n} files")}});
}

}  // namespace kzo::app
