/*
 * Answers yes-or-no questions about one download from its record and its name. The plain-download
 * and archive tests share one rule for special parts; the archive test adds the name check, which
 * reads a lower-cased copy and asks the volume readers before the simple endings.
 */
#include "app/core/view/list/predicates.hpp"

#include <algorithm>

#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"

namespace kzo::app {
namespace {

bool has_special_part(const model::Item& item) {
    return item.torrent || item.video || item.gallery || item.remote || item.zip;
}

// The strict comparison turns away a name that is nothing but the ending, such as ".zip".
bool ends_after_something(std::string_view name, std::string_view ending) {
    return name.size() > ending.size() && name.ends_with(ending);
}

}  // namespace

bool is_plain_download(const model::Item& item, bool running) {
    return !running && !item.move_from && !has_special_part(item);
}

bool is_complete_archive(const model::Item& item) {
    return item.status == model::DownloadStatus::Complete && !has_special_part(item) &&
           is_archive_name(item.file_name);
}

bool is_archive_name(std::string_view name) {
    std::string lower = extract::lower_text(name);
    // A bare ending (".rar", ".7z.001") names no archive: the volume readers would take it with an
    // empty base.
    if (auto volume = extract::volume_names(lower); volume && !volume->base.empty()) return true;
    // A span name without a part number does not count here; it can still pass by its ending
    // below.
    if (auto span = extract::zip_span_name(lower); span && span->part) return true;
    return ends_after_something(lower, ".zip") || ends_after_something(lower, ".7z") ||
           ends_after_something(lower, ".rar");
}

bool is_being_extracted(std::span<const std::uint64_t> extracting, std::uint64_t id) {
    return std::find(extracting.begin(), extracting.end(), id) != extracting.end();
}

}  // namespace kzo::app
