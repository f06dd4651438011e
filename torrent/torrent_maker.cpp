/*
 * Builds a version 1 torrent from a path: the path is made absolute and checked for a usable name,
 * libtorrent lists and hashes the content, and the encoded result is read back for its info hash.
 * Each refusal names the step that failed, and an exception from the library becomes one too. The
 * call blocks until the content is hashed.
 */
#include "torrent/torrent_maker.hpp"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <iterator>
#include <thread>

#include "torrent/metainfo.hpp"

namespace kzo::torrent {

namespace {

std::unexpected<MakeFailure> refused(MakeFailure::Step step, const std::filesystem::path& path = {}) {
    return std::unexpected(MakeFailure{step, path.string()});
}

}  // namespace

std::expected<MadeTorrent, MakeFailure> make_torrent_of(const std::filesystem::path& path) {
    using Step = MakeFailure::Step;
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error)) return refused(Step::Missing, path);
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    std::filesystem::path named = absolute;
    // A trailing separator leaves no last part: "/films/set/" has to become "/films/set" to have a
    // name. A bare root stays nameless and is refused next.
    if (!named.has_filename()) named = named.parent_path();
    if (named.filename().empty() || named.filename() == "..") return refused(Step::NoName, path);
    if (!named.has_parent_path()) return refused(Step::NoParent);
    try {
        lt::file_storage files;
        lt::add_files(files, named.string());
        if (files.num_files() == 0) return refused(Step::Unreadable, path);
        lt::create_torrent maker(files, kMadePieceLength, lt::create_torrent::v1_only);
        lt::error_code ec;
        // The pieces are hashed on several threads, reading ahead on as many.
        lt::settings_pack settings;
        // The processor count may be reported as 0 when unknown, which gives 2 threads; 32 gives
        // 8.
        const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        settings.set_int(lt::settings_pack::hashing_threads, threads);
        settings.set_int(lt::settings_pack::aio_threads, threads);
        // The listed files begin with the path's own last part, so the hasher starts from its
        // parent.
        lt::set_piece_hashes(
            maker, named.parent_path().string(), settings, [](lt::piece_index_t) {}, ec);
        if (ec) return refused(Step::Unreadable, path);
        std::string bytes;
        lt::entry metainfo = maker.generate();
        // The names inside are UTF-8, as readers that look at this key are told.
        metainfo["encoding"] = "utf-8";
        lt::bencode(std::back_inserter(bytes), metainfo);
        // The hash comes from the finished bytes, which also proves that they decode.
        auto info = decode_metainfo(bytes);
        if (!info) return refused(Step::NoInfoHash);
        std::string hash = info_hash_of(*info);
        return MadeTorrent{std::move(bytes), std::move(hash)};
    } catch (const std::exception&) {
        return refused(Step::NotEncoded);
    }
}

}  // namespace kzo::torrent
