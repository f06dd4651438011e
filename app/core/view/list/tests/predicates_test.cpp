/*
 * Checks the predicates that decide whether a download counts as an archive, as plain, as being
 * extracted or as a torrent in use. Names are judged first on their own through a table, then as
 * part of an item whose status and special parts also have a say. The item tests start from an
 * item that is accepted and change one thing at a time, so a refusal can be put down to that
 * change.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/core/view/list/predicates.hpp"

namespace kzo::app {
namespace {

// Sets no special part, so the file name alone decides the result until a test changes the status
// or adds a part.
model::Item complete(std::string name) {
    model::Item item;
    item.id = 1;
    item.file_name = std::move(name);
    item.status = model::DownloadStatus::Complete;
    return item;
}

TEST(ArchiveName, JudgedOnTheLowerCasedName) {
    struct Row {
        const char* name;
        bool archive;
    };
    // A bare extension such as ".zip" has no name before it and is refused. Numbered parts follow
    // their format's own count: "film.r00" is a part, but "data.z00" is not, as the z parts start
    // at 01.
    const Row rows[] = {
        {"Backup.ZIP", true},  {"photos.7z", true},
        {"film.RAR", true},    {"film.part03.rar", true},
        {"film.r00", true},    {"film.r17", true},
        {"disk.7z.001", true}, {"disk.zip.002", true},
        {"data.z01", true},    {"DATA.Z12", true},
        {"ÄRCHIV.ZIP", true},  {".zip", false},
        {".7z", false},        {".rar", false},
        {".7z.001", false},    {"notes.txt", false},
        {"zip", false},        {"archive.zipx", false},
        {"data.z00", false},   {"data.z", false},
        {"movie.mkv", false},  {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(is_archive_name(row.name), row.archive) << row.name;
}

TEST(CompleteArchive, NeedsCompleteStatusAPlainKindAndAnArchiveName) {
    EXPECT_TRUE(is_complete_archive(complete("Backup.ZIP")));
    EXPECT_FALSE(is_complete_archive(complete(".zip")));
    EXPECT_FALSE(is_complete_archive(complete("notes.txt")));

    model::Item stopped = complete("archive.zip");
    stopped.status = model::DownloadStatus::Stopped;
    EXPECT_FALSE(is_complete_archive(stopped));

    model::Item torrent = complete("archive.zip");
    torrent.torrent = model::TorrentSpec{};
    model::Item video = complete("archive.zip");
    video.video = model::VideoSpec{};
    model::Item gallery = complete("archive.zip");
    gallery.gallery = model::GallerySpec{};
    model::Item remote = complete("archive.zip");
    remote.remote = model::RemoteSpec{};
    model::Item zip = complete("archive.zip");
    zip.zip = model::ZipPick{};
    // Each of the five differs from an accepted "archive.zip" by exactly one part, so each part
    // must be enough to refuse it.
    for (const auto* item : {&torrent, &video, &gallery, &remote, &zip})
        EXPECT_FALSE(is_complete_archive(*item));
}

TEST(PlainDownload, AtRestWithoutMoveOrSpecialPart) {
    model::Item item;
    item.status = model::DownloadStatus::Stopped;
    EXPECT_TRUE(is_plain_download(item, false));
    EXPECT_FALSE(is_plain_download(item, true));

    model::Item moving = item;
    // A filled move_from alone rules the item out, although its status is still Stopped.
    moving.move_from = "/old/place/file.bin";
    EXPECT_FALSE(is_plain_download(moving, false));

    model::Item torrent = item;
    torrent.torrent = model::TorrentSpec{};
    EXPECT_FALSE(is_plain_download(torrent, false));
    model::Item remote = item;
    remote.remote = model::RemoteSpec{};
    EXPECT_FALSE(is_plain_download(remote, false));
}

TEST(BeingExtracted, OnlyTheRunningExtractionCounts) {
    EXPECT_FALSE(is_being_extracted({}, 7));
    const std::uint64_t running[] = {3, 7, 9};
    EXPECT_TRUE(is_being_extracted(running, 7));
    EXPECT_TRUE(is_being_extracted(running, 9));
    EXPECT_FALSE(is_being_extracted(running, 4));
}

TEST(TorrentInUse, EitherCollectionHoldsIt) {
    std::mutex working_lock, claims_lock;
    // The key "aaaa" is only in the set and "bbbb" only in the map, so each hit proves that its
    // own collection was searched.
    std::unordered_set<std::string> working{"aaaa"};
    std::unordered_map<std::string, int> claims{{"bbbb", 1}};
    EXPECT_TRUE(torrent_in_use(working_lock, working, claims_lock, claims, "aaaa"));
    EXPECT_TRUE(torrent_in_use(working_lock, working, claims_lock, claims, "bbbb"));
    EXPECT_FALSE(torrent_in_use(working_lock, working, claims_lock, claims, "cccc"));
    // Neither lock is left held.
    EXPECT_TRUE(working_lock.try_lock());
    EXPECT_TRUE(claims_lock.try_lock());
    // The try_lock calls above took both mutexes, and destroying a std::mutex that is still held
    // is undefined behaviour.
    working_lock.unlock();
    claims_lock.unlock();
}

}  // namespace
}  // namespace kzo::app
