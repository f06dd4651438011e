#include "model/rss_store.hpp"

#include <algorithm>
#include <system_error>

#include "ipc/data_folder.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/rename.hpp"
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
    json::ParseOptions options;
    options.skip_bom = true;
    return json::read_text<RssStore>(text, options);
}

void repair_rss_store(RssStore& store) {
    std::uint64_t highest = 0;
    for (Feed& f : store.feeds) {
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

fs::path rss_bad_path(const fs::path& rss, int attempt) {
    fs::path p = rss;
    p += ".bad";
    if (attempt > 1) p += "." + std::to_string(attempt);
    return p;
}

fs::path rss_held_path(const fs::path& rss) {
    fs::path p = rss;
    p += ".held";
    return p;
}

namespace {

std::optional<fs::path> keep_aside(const fs::path& rss) {
    auto moved = safesave::move_aside(rss, [&](int attempt) { return rss_bad_path(rss, attempt); });
    if (moved) return *moved;
    log::warn(kRssLogTarget, "rss: the feeds file can't be moved aside (" + moved.error().text + ")");
    return std::nullopt;
}

// The feeds file is left alone again: the store held beside it by the session before is the newest one,
// and this session's saves go to it. Starting empty would write over it with the first feed added.
void take_held_store(LoadedRss& out, const fs::path& rss) {
    out.file_protected = true;
    const fs::path held = rss_held_path(rss);
    auto bytes = platform::read_regular_file(held, kMostRssFileBytes);
    if (!bytes) return;
    auto store = platform::is_valid_utf8(*bytes) ? read_rss_store(*bytes)
                                                 : std::unexpected(json::Error{"not UTF-8", std::nullopt});
    if (!store) {
        log::warn(kRssLogTarget, "rss: " + held.string() + " doesn't read (" + store.error().text() + ")");
        return;
    }
    out.store = std::move(*store);
    repair_rss_store(out.store);
    log::info(kRssLogTarget, "rss: the feeds are read from " + held.string());
}

}  // namespace

LoadedRss load_rss_at_start(const std::optional<fs::path>& path) {
    LoadedRss out;
    if (!path) return out;
    auto bytes = platform::read_regular_file(*path, kMostRssFileBytes);
    if (!bytes) {
        if (bytes.error().kind != platform::IoErrorKind::NotFound) {
            log::warn(kRssLogTarget, "rss: " + path->string() + " can't be read (" + bytes.error().text +
                                         "); it is kept as it is");
            take_held_store(out, *path);
        }
        return out;
    }
    std::expected<RssStore, json::Error> store =
        platform::is_valid_utf8(*bytes) ? read_rss_store(*bytes)
                                        : std::unexpected(json::Error{"not UTF-8", std::nullopt});
    if (!store) {
        log::warn(kRssLogTarget, "rss: the feeds file doesn't read (" + store.error().text() + ")");
        out.kept_copy = keep_aside(*path);
        if (!out.kept_copy) take_held_store(out, *path);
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
    return safesave::save_file(path, bytes);
}

std::shared_ptr<FileSaver> spawn_rss_saver() {
    return FileSaver::spawn(
        "rss saver", [](const SaveJob& job, const FileSaver&) { return write_rss_file(job.path, job.bytes); },
        "rss: not saved: ");
}

std::optional<fs::path> save_rss_store(FileSaver& saver, const RssStore& store, const LoadedRss& at_start,
                                       const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    fs::path target = *path;
    if (at_start.file_protected) {
        // Nothing of ours is in an empty store; a file we could not read must not be replaced by it.
        if (store.empty()) return std::nullopt;
        target = rss_held_path(*path);
    }
    auto text = write_rss_store(store);
    if (!text) {
        log::warn(kRssLogTarget, "rss: " + path->string() + " not saved: " + text.error().text());
        return std::nullopt;
    }
    if (text->size() > kMostRssFileBytes) {
        // The next start would refuse it and keep the last one that fits.
        log::warn(kRssLogTarget, "rss: " + path->string() + " not saved: larger than the " +
                                     platform::limit_text(kMostRssFileBytes) + " the feeds file may have");
        return std::nullopt;
    }
    saver.submit(target, std::move(*text));
    return target;
}

}  // namespace kzo::model
