// Listing and adding torrents, the keys and operation locks every operation shares.
#include <libtorrent/extensions.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/bencode_scan.hpp"
#include "torrent/names.hpp"
#include "torrent/renames.hpp"
#include "torrent/session_state.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;

namespace {

// The pause between two looks in list_magnet. The round counts there are built on it: 10 rounds
// make about a second and 30 about three, so a change here shifts both.
constexpr auto kPoll = std::chrono::milliseconds(100);

// An IPv6 address goes in brackets so the port's colon stands apart: ::1 with port 6881 becomes
// "[::1]:6881". parse_endpoint reads the same form back.
std::string endpoint_text(const lt::tcp::endpoint& ep) {
    const auto a = ep.address();
    return fmt::format("{}:{}", a.is_v6() ? "[" + a.to_string() + "]" : a.to_string(), ep.port());
}

// Reads numeric addresses only; a host name gives none, so no name look-up can start here. The
// split is at the last colon because an IPv6 address has colons of its own.
std::optional<lt::tcp::endpoint> parse_endpoint(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto ip = parse_ip_text(host);
    unsigned port = 0;
    // The port must be digits to the very end: "80x" stops at the x and is refused, "70000" is
    // read whole and then fails the range, and an empty text is an error of from_chars.
    const std::string_view digits = text.substr(colon + 1);
    auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (!ip || err != std::errc{} || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return std::nullopt;
    lt::error_code ec;
    char buffer[64] = {};
    // The view need not end in a zero byte, and make_address takes a C string here, so the host is
    // copied into a buffer that snprintf always terminates.
    std::snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(host.size()), host.data());
    auto address = lt::make_address(buffer, ec);
    if (ec) return std::nullopt;
    return lt::tcp::endpoint(address, static_cast<std::uint16_t>(port));
}

// The metadata as a .torrent file: its trackers, then the info section exactly as the peers sent it.
std::string torrent_bytes_of(const lt::torrent_info& info, const std::vector<std::string>& trackers) {
    // Bencoded dictionaries need their keys in sorted order: "announce", "announce-list", "info".
    // The number before each key is its length in bytes.
    std::string out = "d";
    if (!trackers.empty()) {
        out += "8:announce";
        write_byte_string(out, trackers.front());
        out += "13:announce-list";
        std::vector<std::vector<std::string>> tiers;
        // Each tracker gets a tier of its own, in the order given.
        for (const auto& t : trackers) tiers.push_back({t});
        write_tiers(out, tiers);
    }
    out += "4:info";
    // Copied byte for byte, never encoded anew: the info hash is taken over exactly these bytes,
    // so any difference would make it another torrent.
    const auto section = info.info_section();
    out.append(section.data(), static_cast<std::size_t>(section.size()));
    out += "e";
    return out;
}

// Both ways of listing end here, a .torrent's bytes and a magnet's fetched metadata, so the two
// meet the same checks and give the same fields.
TorrentResult<ListedTorrent> listed_from_bytes(std::string bytes, std::vector<std::string> peers) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::unexpected(checked.error());
    auto files = metadata_files(bytes);
    if (!files) return std::unexpected(files.error());
    auto hash = info_hash_hex(bytes);
    if (!hash) return std::unexpected(hash.error());
    ListedTorrent listed;
    // A missing or empty name falls back to the info hash, so a listing's name is never empty.
    listed.name = torrent_display_name(bytes).value_or("");
    if (listed.name.empty()) listed.name = *hash;
    listed.info_hash = *hash;
    listed.info_hash_v2 = info_hash_v2_of(checked->info);
    listed.files = std::move(*files);
    listed.piece_length = static_cast<std::uint32_t>(checked->info.piece_length);
    // The bytes are given away only after the hash, name and files have been read from them; an
    // earlier move would leave those reads an empty text.
    listed.bytes = std::move(bytes);
    listed.seen_peers = std::move(peers);
    return listed;
}

// The peers the engine knows of the torrent, connected or not, as its saved state lists them.
std::vector<std::string> known_peers(TorrentSession& session, const lt::torrent_handle& h) {
    const std::string key = hash_hex(h);
    auto promise = std::make_shared<std::promise<std::vector<std::string>>>();
    auto future = promise->get_future();
    {
        // The waiter is in place before the save is asked for, so a quick answer finds it. There
        // is one slot a key: two calls for the same torrent must not overlap.
        std::lock_guard lock(session.resume_mutex);
        session.peer_waiters[key] = promise;
    }
    h.save_resume_data();
    // After two seconds without an answer the slot is cleared and the result is empty, so callers
    // read "none known" and "no answer" alike.
    if (future.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return future.get();
    std::lock_guard lock(session.resume_mutex);
    session.peer_waiters.erase(key);
    return {};
}

// The peers the engine put in a torrent's list, with where it learnt them, as it put them there (on its own
// thread). A seed is connected only from its arrival to the metadata's (both sides then only upload), which
// on a loaded machine can fall wholly between two polls: the list keeps where every peer came from.
struct LearntPeers {
    // The engine's thread appends while the listing thread empties the list; both hold this lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, lt::peer_source_flags_t>> added;
};

// Attached to one magnet's torrent through PeerTally::watch. It shares ownership of the list, so a
// late call from the engine still has somewhere to write after the listing has returned.
class LearntPeersPlugin final : public lt::torrent_plugin {
  public:
    explicit LearntPeersPlugin(std::shared_ptr<LearntPeers> into) : into_(std::move(into)) {}
    // Runs on the engine's own thread, so it only appends under a short lock; sorting the peers by
    // origin is left to PeerTally::note.
    void on_add_peer(const lt::tcp::endpoint& ep, lt::peer_source_flags_t source,
                     lt::add_peer_flags_t flags) override {
        // One the IP filter refused never entered the list.
        if (flags & lt::torrent_plugin::filtered) return;
        std::lock_guard lock(into_->mutex);
        into_->added.emplace_back(endpoint_text(ep), source);
    }

  private:
    std::shared_ptr<LearntPeers> into_;
};

// The peers a magnet's look-up met, by where they were learnt: those the engine listed, and those connected
// at a poll (incoming ones are never listed by the DHT or a tracker).
struct PeerTally {
    std::shared_ptr<LearntPeers> learnt = std::make_shared<LearntPeers>();
    // These are sets of "address:port" texts, so a peer met again at every poll counts once.
    std::set<std::string> met;
    std::set<std::string> from_dht;
    std::set<std::string> from_trackers;
    std::set<std::string> from_local;

    // Must be called before the torrent is added, or the first peers could enter the list unseen.
    // The lambda captures the shared list and not the tally itself, whose lifetime is the
    // listing's.
    void watch(lt::add_torrent_params& params) const {
        params.extensions.emplace_back([into = learnt](const lt::torrent_handle&, lt::client_data_t) {
            return std::make_shared<LearntPeersPlugin>(into);
        });
    }

    // The source is a set of flags, so a peer learnt from both the DHT and a tracker counts under
    // each: the counts by origin can add up to more than the peers met.
    void add(std::string where, lt::peer_source_flags_t source) {
        if (source & lt::peer_info::dht) from_dht.insert(where);
        if (source & lt::peer_info::tracker) from_trackers.insert(where);
        if (source & lt::peer_info::lsd) from_local.insert(where);
        // Moved last, since the inserts above still need the text.
        met.insert(std::move(where));
    }

    // Called on every round and once more at the end. It takes what the plugin gathered since the
    // last call, then adds the peers connected right now.
    void note(const lt::torrent_handle& h) {
        std::vector<std::pair<std::string, lt::peer_source_flags_t>> added;
        {
            std::lock_guard lock(learnt->mutex);
            // Swapping empties the shared list in one step, so the engine's thread never waits
            // while the texts are sorted into the sets.
            added.swap(learnt->added);
        }
        for (auto& [where, source] : added) add(std::move(where), source);
        std::vector<lt::peer_info> peer_info;
        h.get_peer_info(peer_info);
        for (const auto& p : peer_info) add(endpoint_text(p.ip), p.source);
    }

    void publish(const TorrentSession& session, const lt::torrent_handle& h, LookupProgress& progress,
                 bool with_nodes) const {
        PeerCounters& c = *progress.counters;
        c.from_dht = from_dht.size();
        c.from_trackers = from_trackers.size();
        c.from_local_network = from_local.size();
        // With no flags the status leaves out its costlier optional parts; the two counts read
        // below do not need them.
        const lt::torrent_status status = h.status(lt::torrent_handle::status_flags_t{});
        // The two counts cover different peers: the set keeps those that have since left, the
        // engine's list may hold others. The larger is shown: 12 met against a list of 9 gives 12.
        c.found = std::max<std::uint64_t>(met.size(), static_cast<std::uint64_t>(status.list_peers));
        c.connected = static_cast<std::uint64_t>(status.num_peers);
        if (with_nodes) progress.dht_nodes = dht_node_count(session);
    }
};

// Adds the magnet as a temporary torrent, polls until the metadata, the limit or a stop ends the
// wait, and takes it out again on each of these ways. The operation lock is held throughout, so
// other work on that torrent waits for as long as the listing takes.
TorrentResult<ListedTorrent> list_magnet(TorrentSession& session, const std::string& text,
                                         std::chrono::milliseconds limit, LookupProgress* progress) {
    if (!session.engine) return std::unexpected(SessionStopped{});
    // Refused trackers go before the link is parsed, so the engine never hears of them; the same
    // stripped text supplies the trackers of the listed bytes at the end.
    const std::string magnet = strip_refused_magnet_trackers(text, session.proxied);
    lt::error_code ec;
    lt::add_torrent_params params = lt::parse_magnet_uri(magnet, ec);
    if (ec) return std::unexpected(NotATorrent{});
    if (progress) {
        progress->trackers = params.trackers.size();
        progress->dht_on = session.engine->is_dht_running();
    }
    // A start of the same torrent waits: the removal below would take its handle away.
    auto lock = torrent_operation_lock(session, key_hex(params.info_hashes));
    std::lock_guard guard(*lock);
    // Asked only once the lock is held: the wait for it can be long, and a stop may have begun
    // meanwhile.
    if (session.stopping->load()) return std::unexpected(SessionStopped{});
    // Adding a torrent the engine already holds would hand back that torrent's own handle, and the
    // removal at the end would then take out the user's torrent.
    if (session.engine->find_torrent(params.info_hashes.get_best()).is_valid())
        return std::unexpected(AlreadyStarted{});
    params.save_path = (session.session_dir / "listing").string();
    // Upload mode: nothing is fetched between the metadata's arrival and the removal below.
    params.flags = lt::torrent_flags::upload_mode | lt::torrent_flags::apply_ip_filter;
    PeerTally tally;
    // Comes before the add, which moves the parameters away and creates the plugin.
    tally.watch(params);
    lt::torrent_handle h = session.engine->add_torrent(std::move(params), ec);
    if (ec) return std::unexpected(Engine{ec.message()});
    // The clock starts after the add, so time spent waiting for the operation lock is not taken
    // from the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    std::shared_ptr<const lt::torrent_info> info;
    // Counts rounds from 0, so the first one already publishes the node count, then rounds 10, 20
    // and so on; the extra DHT announce first comes at 30, after about three seconds.
    int polls = 0;
    while (true) {
        tally.note(h);
        // The node count asks the engine's thread for its tables: once a second is enough for a reader.
        if (progress) tally.publish(session, h, *progress, polls % 10 == 0);
        // Stays null until the metadata has arrived. It is looked at before the deadline, so
        // metadata that is there on the last round still counts.
        info = h.torrent_file();
        if (info && info->is_valid()) break;
        if (std::chrono::steady_clock::now() >= until) {
            session.engine->remove_torrent(h);
            return std::unexpected(MetadataTimeout{});
        }
        // The stop waits for this lock: a look-up under way gives it back at once, and one nobody waits
        // for any more ends as well (its answer is never read).
        if (session.stopping->load() || (progress && progress->stop.load())) {
            session.engine->remove_torrent(h);
            return std::unexpected(SessionStopped{});
        }
        // A DHT still filling its table when the link came would not ask again for minutes.
        if (++polls % 30 == 0 && session.engine->is_dht_running()) h.force_dht_announce();
        std::this_thread::sleep_for(kPoll);
    }
    // A last look, for peers that came between the previous one and the metadata.
    tally.note(h);
    if (progress) tally.publish(session, h, *progress, true);
    std::set<std::string> met = std::move(tally.met);
    // Has to come before the removal, because the engine can only save the state of a torrent it
    // still holds. The peers join the same set, so none is listed twice.
    for (auto& peer : known_peers(session, h)) met.insert(std::move(peer));
    session.engine->remove_torrent(h);
    // The checks run after the removal, so metadata they refuse leaves nothing behind in the
    // engine. The info is shared and outlives the torrent it came from.
    return listed_from_bytes(torrent_bytes_of(*info, magnet_trackers(magnet)),
                             std::vector<std::string>(met.begin(), met.end()));
}

// Without a choice the priorities stay empty and the engine fetches every file; an empty choice is
// different and fetches none.
void apply_choice(lt::add_torrent_params& p, const lt::torrent_info& info,
                  const std::optional<std::vector<std::uint64_t>>& choice) {
    if (!choice) return;
    // Everything is switched off first, then the chosen files are switched on. Of 4 files with the
    // choice {1, 3, 9}, files 1 and 3 are fetched, 0 and 2 are not, and 9 is ignored as out of
    // range.
    p.file_priorities.assign(static_cast<std::size_t>(info.num_files()), lt::dont_download);
    for (auto i : *choice)
        if (i < p.file_priorities.size()) p.file_priorities[i] = lt::default_priority;
}

// The engine would put a torrent of several files into a folder named after it below `folder`; the caller
// has already chosen that folder, so the files go straight into it. Each file takes the name the rules
// checked: the engine makes its own of names that are not UTF-8 ("_" for each byte it cannot read).
void place_in_folder(lt::add_torrent_params& p, const lt::torrent_info& info, std::string_view bytes) {
    const auto& files = info.files();
    const auto ours = metadata_files(bytes);
    for (lt::file_index_t i : files.file_range()) {
        const auto n = static_cast<std::size_t>(static_cast<int>(i));
        std::string path = files.file_path(i);
        // Drops the first folder, which is the torrent's own name: "Show/disc1/a.mkv" becomes
        // "disc1/a.mkv". A single file has no slash and keeps its name.
        const std::size_t slash = path.find('/');
        if (slash != std::string::npos) path = path.substr(slash + 1);
        // Both lists are in the torrent's file order, so one index serves for both. Padding files,
        // and all files when our own list cannot be read, keep the engine's name.
        if (ours && n < ours->size() && !(*ours)[n].padding) {
            path = (*ours)[n].path;
            std::replace(path.begin(), path.end(), '\\', '/');
        }
        // Only names that differ are handed over as renames.
        if (path != files.file_path(i)) p.renamed_files[i] = path;
    }
}

// Hands the engine a saved piece map, so it knows which pieces are there.
void apply_have(lt::add_torrent_params& p, const lt::torrent_info& info, std::string_view have) {
    const int pieces = info.num_pieces();
    // The length must fit exactly: 10 pieces need 2 bytes. A map of any other size, the empty one
    // included, is dropped whole, since its bits could belong to other pieces.
    if (have.size() != static_cast<std::size_t>((pieces + 7) / 8) || pieces == 0) return;
    p.have_pieces.resize(pieces, false);
    // The highest bit of a byte is its first piece: piece 9 is in byte 1 under the mask 0x80 >> 1,
    // which is 0x40.
    for (int i = 0; i < pieces; ++i)
        if (static_cast<unsigned char>(have[static_cast<std::size_t>(i / 8)]) & (0x80 >> (i % 8)))
            p.have_pieces.set_bit(lt::piece_index_t(i));
}

// Keeps what a later start needs: the .torrent copy and the entry in the saved list. A copy that
// cannot be written is only logged, as the torrent is already running.
void remember_in_list(TorrentSession& session, const std::string& hash, const std::string& bytes,
                      const std::string& folder, const std::optional<std::vector<std::uint64_t>>& choice,
                      bool paused) {
    const fs::path copy = session.session_dir / (hash + ".torrent");
    // A missing or unreadable copy reads as empty and so differs; an identical one is not written
    // again.
    if (platform::read_regular_file(copy, kMaxTorrentFileBytes).value_or("") != bytes)
        if (auto saved = safesave::save_file(copy, bytes); !saved)
            log::warn("kzo_torrent::session",
                      "torrents: the .torrent copy was not kept: " + saved.error().text);
    change_saved_list(session, [&](SavedList& list) {
        // An entry already there stays as it is, with its own folder, choice and paused state; the
        // callback answers true only when a new one went in.
        return list.try_emplace(hash, SavedTorrent{hash, torrent_trackers(bytes), folder, choice, paused})
            .second;
    });
}

}  // namespace

void meet_known_peers_again(TorrentSession& session, lt::torrent_handle h) {
    // Read before the list is cleared, which would leave nothing to ask for. Each peer is then
    // offered to the engine again as if from saved state.
    const auto peers = known_peers(session, h);
    h.clear_peers();
    for (const auto& text : peers)
        if (auto ep = parse_endpoint(text)) h.connect_peer(*ep, lt::peer_info::resume_data);
}

// Changes ASCII letters only, whatever the locale, so "AB12" and "ab12" name the same torrent and
// digits pass unchanged.
std::string lower_key(std::string_view key) {
    std::string out(key);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string sha1_hex(const lt::sha1_hash& hash) {
    return platform::lower_hex({hash.data(), hash.size()});
}

// A torrent with both hash versions goes by its v1 hash. get_best alone would give the shortened
// v2 hash for it, and the key would no longer match the one used in the lists and file names.
std::string key_hex(const lt::info_hash_t& hashes) {
    return sha1_hex(hashes.has_v1() ? hashes.v1 : hashes.get_best());
}

std::string hash_hex(const lt::torrent_handle& handle) {
    return key_hex(handle.info_hashes());
}

// Takes an info hash or a session id. A stopped session, a malformed key and an unknown torrent
// all give an invalid handle, so callers must ask is_valid before using it.
lt::torrent_handle find_handle(const TorrentSession& session, std::string_view key) {
    if (!session.engine) return {};
    auto ref = parse_torrent_ref(key);
    if (!ref) return {};
    if (auto* hash = std::get_if<InfoHashRef>(&*ref)) {
        lt::sha1_hash h;
        std::copy(hash->hash.begin(), hash->hash.end(), h.begin());
        return session.engine->find_torrent(h);
    }
    const auto id = std::get<SessionIdRef>(*ref).id;
    // The engine looks torrents up by hash only, so an id is searched for among all of them.
    for (const auto& h : session.engine->get_torrents())
        if (h.id() == id) return h;
    return {};
}

// Makes the lock at its first use. The map's own mutex is held only for the look-up, never while
// waiting for a torrent, so a long operation does not hold up the others. Callers exclude each
// other only with the same form of key: a hash and a session id give two locks.
std::shared_ptr<std::mutex> torrent_operation_lock(TorrentSession& session, std::string_view key) {
    std::lock_guard lock(session.locks_mutex);
    auto& slot = session.op_locks[lower_key(key)];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

// Builds the whole listing and throws it away, so a refusal here is the one the real listing would
// give.
TorrentResult<void> check_listed_torrent(std::string_view bytes) {
    if (auto checked = check_torrent_files(bytes); !checked) return std::unexpected(checked.error());
    auto listed = listed_from_bytes(std::string(bytes), {});
    if (!listed) return std::unexpected(listed.error());
    return {};
}

TorrentResult<ListedTorrent> list_torrent(TorrentSession& session, const TorrentSource& source,
                                          std::chrono::milliseconds limit, LookupProgress* progress) {
    if (const auto* magnet = std::get_if<MagnetSource>(&source))
        return list_magnet(session, magnet->text, limit, progress);
    // The limit and the progress matter to magnet links only; bytes are listed at once.
    return list_torrent_bytes(std::get<TorrentFileSource>(source).bytes, session.proxied);
}

// Checks the bytes as given, then lists them without the refused trackers, so the bytes returned
// are those a later add would use. Trackers lie outside the info section, so the info hash stays
// the same.
TorrentResult<ListedTorrent> list_torrent_bytes(std::string_view bytes, bool proxied) {
    if (auto checked = check_listed_torrent(bytes); !checked) return std::unexpected(checked.error());
    auto stripped = strip_refused_trackers(bytes, proxied);
    if (!stripped) return std::unexpected(NotATorrent{});
    return listed_from_bytes(std::move(*stripped), {});
}

TorrentResult<std::string> add_torrent(TorrentSession& session, std::string_view bytes,
                                       const std::string& folder,
                                       const std::optional<std::vector<std::uint64_t>>& choice,
                                       const std::vector<std::string>& peers, bool paused) {
    // The hash comes first because it names the lock to take.
    auto hash = info_hash_hex(bytes);
    if (!hash) return std::unexpected(hash.error());
    auto lock = torrent_operation_lock(session, *hash);
    std::lock_guard guard(*lock);
    return add_torrent_locked(session, bytes, folder, choice, peers, paused);
}

// The caller must already hold the torrent's operation lock. The lock is not recursive, so code
// holding it has to call this one; add_torrent would wait for itself.
TorrentResult<std::string> add_torrent_locked(TorrentSession& session, std::string_view bytes,
                                              const std::string& folder,
                                              const std::optional<std::vector<std::uint64_t>>& choice,
                                              const std::vector<std::string>& peers, bool paused,
                                              const std::string& have_pieces) {
    if (!session.engine) return std::unexpected(SessionStopped{});
    auto expected = info_hash_hex(bytes);
    if (!expected) return std::unexpected(expected.error());
    auto stripped = strip_refused_trackers(bytes, session.proxied);
    if (!stripped) return std::unexpected(NotATorrent{});
    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(
        lt::span<const char>(stripped->data(), static_cast<std::ptrdiff_t>(stripped->size())), ec,
        lt::from_span);
    if (ec) return std::unexpected(Engine{ec.message()});
    lt::add_torrent_params p;
    p.save_path = folder;
    // Set outright, not added to the engine's defaults, which would start the torrent paused and
    // under the engine's queue. So it runs at once unless `paused` asks otherwise.
    p.flags = lt::torrent_flags::update_subscribe | lt::torrent_flags::apply_ip_filter;
    if (paused) p.flags |= lt::torrent_flags::paused;
    apply_choice(p, *info, choice);
    apply_have(p, *info, have_pieces);
    // Peers that are not a numeric address with a port are skipped and do not fail the add.
    for (const auto& text : peers)
        if (auto ep = parse_endpoint(text)) p.peers.push_back(*ep);
    place_in_folder(p, *info, *stripped);
    // Comes after place_in_folder, so a remembered rename wins over the torrent's own name. It
    // applies only to a torrent of one file in the engine's own storage.
    if (!session.options.app_files)
        if (auto rename = renames_for_torrent(*session.renames, session.session_dir, *expected);
            rename && info->num_files() == 1)
            p.renamed_files[lt::file_index_t(0)] = *rename;
    // For a torrent with both hash versions the engine's best hash is the shortened v2 one, while
    // the session's key is the v1 hash; the note ties the two together.
    if (const auto& hashes = info->info_hashes(); hashes.has_v1() && hashes.has_v2())
        note_storage_key(session.session_dir, sha1_hex(hashes.get_best()), *expected);
    p.ti = info;
    lt::torrent_handle h = session.engine->add_torrent(std::move(p), ec);
    if (ec) return std::unexpected(Engine{ec.message()});
    // Our own reading of the hash must agree with the engine's before anything is saved, so the
    // list holds only keys the engine answers to.
    const std::string got = hash_hex(h);
    if (got != *expected) return std::unexpected(OtherTorrent{got, *expected});
    // Saved only once the engine has accepted the torrent, so a refused one is not brought back at
    // the next start. The refresh then gives table readers its figures without waiting for the
    // stats thread.
    remember_in_list(session, got, *stripped, folder, choice, paused);
    refresh_torrent_entry(session, got);
    return got;
}

bool session_has_torrent(const TorrentSession& session, std::string_view key) {
    // A magnet being listed holds this lock with a handle of its own that is not the session's torrent.
    auto lock = torrent_operation_lock(const_cast<TorrentSession&>(session), key);
    std::lock_guard guard(*lock);
    return find_handle(session, key).is_valid();
}

TorrentResult<TorrentFigures> engine_figures(const TorrentSession& session, std::string_view key) {
    // Asked separately so that a malformed key gets its own error; find_handle answers it just
    // like an unknown torrent.
    if (auto ref = parse_torrent_ref(key); !ref) return std::unexpected(ref.error());
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    // The torrent can leave between the look-up and these calls, and the engine's handle then
    // throws.
    try {
        return torrent_figures(const_cast<TorrentSession&>(session), hash_hex(h), h.status(), h);
    } catch (const std::exception&) {
        return std::unexpected(Unknown{});  // it left the engine meanwhile
    }
}

TorrentResult<EngineState> torrent_state(const TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    try {
        // Empty flags ask for the basic status only, which is enough for the state.
        return engine_state(session, lower_key(key), h.status({}));
    } catch (const std::exception&) {
        return std::unexpected(Unknown{});
    }
}

// None until the metadata is known, and also when the kept .torrent copy cannot be read, since the
// names come from that copy and the remembered renames.
std::optional<TorrentFileList> torrent_file_list(const TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::nullopt;
    auto info = h.torrent_file();
    if (!info) return std::nullopt;
    // Taken from the handle and not from the key, so a session id finds the right file and table
    // entry too.
    const std::string hash = hash_hex(h);
    auto bytes = platform::read_regular_file(session.session_dir / (hash + ".torrent"), kMaxTorrentFileBytes);
    if (!bytes) return std::nullopt;
    auto files = read_torrent_files(*bytes, session.renames.get());
    if (!files) return std::nullopt;
    TorrentFileList list;
    list.files = std::move(*files);
    list.piece_length = static_cast<std::uint32_t>(info->piece_length());
    // Without a table entry the choice stays unset, which readers take as all files.
    if (auto entry = lookup_torrent_entry(session, hash)) list.chosen = entry->chosen_files;
    return list;
}

}  // namespace kzo::torrent
