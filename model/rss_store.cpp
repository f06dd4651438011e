/*
 * Turns the RSS store into JSON text and back, and moves it between memory and disk. At start the
 * file is read, checked, parsed and repaired, and a failure on the way ends in the default store
 * instead of an error. Later changes go the other way: the whole store becomes text, is measured,
 * and is handed to a FileSaver that replaces the file through a staging name.
 */
#include "model/rss_store.hpp"

#include <algorithm>
#include <system_error>

#include "ipc/data_folder.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::model {

namespace fs = std::filesystem;

RssStore default_rss_store() {
    RssStore s;
    s.next_id = 1;
    return s;
}

std::expected<std::string, json::Error> write_rss_store(const RssStore& store) {
    return json::write_text(store, json::WriteOptions{.pretty = true});
}

std::expected<RssStore, json::Error> read_rss_store(std::string_view text) {
    return json::read_text<RssStore>(text, json::ParseOptions{});
}

void repair_rss_store(RssStore& store) {
    // Feeds and rules share one id counter, so the largest id is sought over both: feeds 1 and 4
    // with rule 6 make next_id at least 7.
    std::uint64_t highest = 0;
    for (Feed& f : store.feeds) {
        // A fetched feed becomes good unless it has an error and nothing seen: an error with one
        // seen entry gives true, an error with none leaves false. A flag already true is not
        // cleared.
        if (!f.good && f.fetched && (!f.error || !f.seen.empty())) f.good = true;
        highest = std::max(highest, f.id);
    }
    for (const RssRule& r : store.rules) highest = std::max(highest, r.id);
    // One more than the largest id, and 1 with no ids at all.
    store.next_id = std::max(store.next_id, highest + 1);
    store.minutes = std::max(store.minutes, kMinRssMinutes);
}

std::optional<fs::path> rss_file_path() {
    auto folder = ipc::data_folder();
    if (!folder) return std::nullopt;
    return *folder / kRssFileName;
}

fs::path rss_bad_path(const fs::path& rss) {
    fs::path p = rss;
    p += ".bad";
    return p;
}

fs::path rss_staging_path(const fs::path& rss) {
    fs::path p = rss;
    p += ".tmp";
    return p;
}

LoadedRss load_rss_at_start(const std::optional<fs::path>& path) {
    LoadedRss out;
    if (!path) return out;
    auto bytes = platform::read_regular_file(*path, kMostRssFileBytes);
    if (bytes && !platform::is_valid_utf8(*bytes))
        bytes = std::unexpected(platform::IoError::because(platform::IoErrorKind::InvalidData, "not UTF-8"));
    // Missing, locked or not UTF-8: the default store, the file left as it is, and not a word.
    if (!bytes) return out;
    auto store = read_rss_store(*bytes);
    if (!store) {
        // Kept for a look by hand; the last one kept is enough.
        std::error_code ec;
        fs::rename(*path, rss_bad_path(*path), ec);
        // Set only when the rename worked; after a failed one the unreadable file is still in its
        // old place and the caller gets the plain defaults.
        if (!ec) out.kept_copy = rss_bad_path(*path);
        return out;
    }
    out.store = std::move(*store);
    repair_rss_store(out.store);
    return out;
}

platform::IoResult<void> write_rss_file(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        if (auto made = platform::create_private_folder(path.parent_path()); !made) return made;
    }
    safesave::SaveOptions options;
    // Only the file name goes in, so the option is "rss.json.tmp" without a folder.
    options.staging_name = rss_staging_path(path.filename()).string();
    return safesave::save_file(path, bytes, options);
}

std::shared_ptr<FileSaver> spawn_rss_saver() {
    return FileSaver::spawn(
        "rss saver", [](const SaveJob& job, const FileSaver&) { return write_rss_file(job.path, job.bytes); },
        "rss: not saved: ");
}

bool save_rss_store(FileSaver& saver, const RssStore& store, const std::optional<fs::path>& path) {
    if (!path) return false;
    auto text = write_rss_store(store);
    if (!text) {
        log::warn(kRssLogTarget, "rss: " + path->string() + " not saved: " + text.error().text());
        return false;
    }
    // Exactly 32 MiB (33,554,432 bytes) still passes; one byte more is refused.
    if (text->size() > kMostRssFileBytes) {
        // The next start would refuse it and keep the last one that fits.
        log::warn(kRssLogTarget, "rss: " + path->string() + " not saved: larger than the " +
                                     platform::limit_text(kMostRssFileBytes) + " the feeds file may have");
        return false;
    }
    // True means handed over, not written: a failing write shows only in the saver's log and
    // outcome.
    saver.submit(*path, std::move(*text));
    return true;
}

}  // namespace kzo::model
