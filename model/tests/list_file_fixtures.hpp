#pragma once
// A small list with every kind of item, shared by the list file tests.

#include <vector>

#include "model/item.hpp"
#include "model/queue.hpp"

namespace kzo::model::fixtures {

inline std::vector<Item> sample_items() {
    Item plain;
    plain.id = 1;
    plain.url = "https://files.example.test/a%20b.zip";
    plain.file_name = "a b.zip";
    plain.dest = "/home/u/Downloads/a b.zip";
    plain.size = 1024;
    plain.downloaded = 512;
    plain.status = DownloadStatus::Stopped;
    plain.category = CategoryKind{Category::Compressed, 0};
    plain.description = "quote \" and tab\t";
    plain.last_try = "Mar 07 14:05:09 2025";
    plain.added = "Mar 07 14:00:00 2025";
    plain.checksum = Hash{HashAlgo::Sha256, std::string("\x01\xab", 2), HashOrigin::Published};
    plain.log = {{1741356000, "Added from the clipboard"}, {1741356309, "Stopped"}};
    plain.referer = "https://example.test/page";
    plain.own.user_agent = "Agent/1";
    plain.own.headers = {{"X-Token-Name", "v"}};
    plain.own.connections = 4;
    plain.server = ServerFacts{"192.0.2.7", 31, false, "edge"};
    plain.package = PackageTag{5, "pack", true, false};
    plain.zip = ZipPick{{"inner/a.txt"}, {}, 4096};
    plain.written_files = std::vector<std::filesystem::path>{"/home/u/Downloads/inner/a.txt"};
    plain.checksum_warning = HashAlgo::Md5;

    Item torrent;
    torrent.id = 2;
    torrent.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    torrent.file_name = "set";
    torrent.dest = "/home/u/Downloads/set";
    torrent.status = DownloadStatus::Downloading;
    torrent.category = CategoryKind{Category::Torrents, 0};
    torrent.torrent = TorrentSpec{};
    torrent.torrent->hash = "0123456789abcdef0123456789abcdef01234567";
    torrent.torrent->files = std::vector<std::uint64_t>{0, 2};
    torrent.torrent->folder = "/home/u/Downloads";
    torrent.torrent->ownership = Ownership{"tok", {Claim{0, "/home/u/Downloads/set/a"}}};
    torrent.torrent->upload_limit = 65536;

    Item video;
    video.id = 3;
    video.url = "https://video.example.test/watch?v=1";
    video.file_name = "clip.mp4";
    video.dest = "/home/u/Videos/clip.mp4";
    video.status = DownloadStatus::Complete;
    video.category = CategoryKind::custom(2);
    video.finished = "Mar 08 09:00:00 2025";
    video.video = VideoSpec{};
    video.video->selector = "b";
    video.video->subs.langs = {"en"};
    video.video->duration = 600;
    video.video->part = VideoCut{10, 20, false};
    video.gallery = GallerySpec{3};
    video.direct = true;
    video.remote = RemoteSpec{9, std::nullopt, "/home/u/Videos", "renamed", std::nullopt};
    video.file_url = "https://cdn.example.test/clip.mp4";
    return {plain, torrent, video};
}

inline std::vector<Queue> sample_queues() {
    Queue main;
    main.name = "Main download queue";
    main.files_at_once = 4;
    main.items = {1, 2, 3};
    Queue sync;
    sync.name = "Synchronization queue";
    sync.files_at_once = 4;
    sync.sync = true;
    return {main, sync};
}

}  // namespace kzo::model::fixtures
