// Real engine sessions on loopback: a seed with the engine's own storage, a downloader with ours.
#include "torrent/storage/authorized_disk_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/renames.hpp"
#include "torrent/storage/authorized_storage.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Content sizes in the tests are picked against this length, so that most files end inside a piece
// and share it with the next file.
constexpr int kPiece = 16384;

// The generator's sequence is fixed by the standard, so a seed gives the same bytes on each run.
// make_content passes a different seed per file, so bytes written to the wrong file show up as a
// mismatch.
std::string pattern(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

lt::settings_pack loopback_settings() {
    lt::settings_pack s;
    // Port 0 lets the system pick a free port, so seed and downloader can listen in one process;
    // connect() asks the seed which port it got.
    s.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    // With discovery switched off, a downloader meets the seed when a test calls connect(), which
    // lets tests control when data can start to flow.
    s.set_bool(lt::settings_pack::enable_dht, false);
    s.set_bool(lt::settings_pack::enable_lsd, false);
    s.set_bool(lt::settings_pack::enable_upnp, false);
    s.set_bool(lt::settings_pack::enable_natpmp, false);
    s.set_bool(lt::settings_pack::enable_ip_notifier, false);
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // pump() depends on these categories: without file_progress no file_completed_alert arrives
    // and no file gets sealed, and without storage the refusals and failed reads would go unseen.
    s.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::error |
                                                 lt::alert_category::storage |
                                                 lt::alert_category::file_progress);
    return s;
}

// What the app does around the storage: it opens the chosen files itself and registers the torrent.
class App {
  public:
    App(fs::path session, fs::path destination, std::shared_ptr<const lt::torrent_info> info)
        : session_(std::move(session)), destination_(std::move(destination)), info_(std::move(info)) {
        std::ostringstream hex;
        // Streaming the version 1 hash gives 40 lowercase hexadecimal digits, the form that the
        // registry and the parts folder use as their key.
        hex << info_->info_hashes().v1;
        hash_ = hex.str();
    }
    // The registered callbacks hold a bare `this`, so the entry must leave the table before the
    // object dies.
    ~App() { forget_authorized_torrent(session_, hash_); }

    // A rename replaces the whole path inside the torrent, folder included, and `j` is then
    // ignored: "my name.bin" lands directly in the destination. It therefore suits a torrent with
    // one file.
    fs::path path_of(int j) const {
        if (renamed_) return destination_ / *renamed_;
        return destination_ / info_->files().file_path(lt::file_index_t(j));
    }
    // The user's name for the only file of the torrent.
    void rename_to(std::string name) { renamed_ = std::move(name); }
    // This changes only what the next prepare() reports. The engine learns of a choice separately,
    // through the file priorities, and a test has to keep the two in step.
    void choose(std::set<int> chosen) {
        std::lock_guard lock(mutex_);
        chosen_ = std::move(chosen);
    }
    // `prepared` stays empty, so the storage has to get its files through the prepare callback.
    // Registering also raises the generation counter, which lets a waiting check try again.
    void authorize() {
        auto torrent = std::make_shared<AuthorizedTorrent>();
        torrent->destination = destination_;
        torrent->prepare = std::make_shared<PrepareCallback>([this] { return prepare(); });
        torrent->open = std::make_shared<OpenCallback>([this](int j) -> platform::IoResult<PreparedFile> {
            // Counted before the delay and the open, so failed attempts count too.
            ++reopened;
            std::this_thread::sleep_for(open_delay);
            // No creation here: a file that vanished since prepare() gives an error instead of a
            // new empty file.
            auto handle = open_read_write(path_of(j), false);
            if (!handle) return std::unexpected(handle.error());
            return PreparedFile{j, path_of(j), std::move(*handle)};
        });
        register_authorized_torrent(session_, hash_, std::move(torrent));
    }
    const std::string& hash() const { return hash_; }
    std::atomic<int> reopened{0};
    // Every file is handed closed, and each reopen takes this long: a slow disk, or a record read per file.
    bool hand_closed = false;
    std::chrono::milliseconds open_delay{0};

  private:
    // Sorts the torrent's files into the lists the storage takes over. The first failed open
    // returns its error, and the handles gathered so far close with the discarded lists.
    // `unidentified` stays empty, so no handle is exempt from early closing.
    platform::IoResult<PreparedFiles> prepare() {
        std::lock_guard lock(mutex_);
        PreparedFiles lists;
        for (const lt::file_index_t i : info_->files().file_range()) {
            const int j = static_cast<int>(i);
            // Padding goes into none of the lists, not even `skipped`, as it is not a file the
            // user could choose.
            if (info_->files().pad_file_at(i)) continue;
            // An unchosen file is reported by index alone; neither it nor its folder is created.
            if (!chosen_.contains(j)) {
                lists.skipped.push_back(j);
                continue;
            }
            fs::create_directories(path_of(j).parent_path());
            // Created even when it is to be handed over closed: the open callback does not create,
            // so the file must exist by then. In that case the handle closes at the end of this
            // round.
            auto handle = open_read_write(path_of(j), true);
            if (!handle) return std::unexpected(handle.error());
            if (hand_closed)
                lists.closed.push_back({j, path_of(j)});
            else
                lists.files.push_back({j, path_of(j), std::move(*handle)});
        }
        return lists;
    }

    fs::path session_;
    fs::path destination_;
    std::shared_ptr<const lt::torrent_info> info_;
    std::string hash_;
    // Guards chosen_, which a test can change while a preparation reads it.
    std::mutex mutex_;
    std::set<int> chosen_;
    // Read without the lock, so rename_to() has to come before authorize().
    std::optional<std::string> renamed_;
};

// A test calls make_content() first, since it builds `info` and `app`, which the other helpers
// use. Then come the seed, the downloader, choose() and authorize(), and connect() once the seed
// listens. From there until() drives everything, because alerts are handled only while it polls.
class AuthorizedDiskIoTest : public ::testing::Test {
  protected:
    // Files under `seed/<name>`, and the torrent of them with small pieces and no padding.
    void make_content(const std::string& name, const std::vector<std::size_t>& sizes) {
        fs::create_directories(dir.path() / "seed" / name);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "f%04zu.bin", i);
            content.push_back(pattern(sizes[i], static_cast<unsigned>(i + 1)));
            ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / name / file, content.back()));
        }
        lt::file_storage files;
        lt::add_files(files, (dir.path() / "seed" / name).string());
        // With a version 1 hash alone, the engine and the app know the torrent by the same key, so
        // no storage key has to be noted.
        lt::create_torrent maker(files, kPiece, lt::create_torrent::v1_only);
        // Hashes are computed from the files on disk, so they must be written by now. The base is
        // the parent folder because the paths in the torrent already start with `name`.
        lt::set_piece_hashes(maker, (dir.path() / "seed").string());
        std::vector<char> bytes;
        lt::bencode(std::back_inserter(bytes), maker.generate());
        info = std::make_shared<lt::torrent_info>(bytes, lt::from_span);
        // The engine's file order, whatever order the folder listed them in.
        content.clear();
        for (const lt::file_index_t i : info->files().file_range())
            content.push_back(platform::read_file(dir.path() / "seed" / info->files().file_path(i)).value());
        app = std::make_unique<App>(session_folder, dir.path() / "dest", info);
    }
    // The limit is in bytes per second, and 0 means none.
    void start_seed(int upload_limit = 0) {
        lt::settings_pack s = loopback_settings();
        s.set_int(lt::settings_pack::upload_rate_limit, upload_limit);
        seed = std::make_unique<lt::session>(lt::session_params(s));
        lt::add_torrent_params p;
        p.ti = std::make_shared<lt::torrent_info>(*info);
        p.save_path = (dir.path() / "seed").string();
        seed_handle = seed->add_torrent(p);
        // The seed first checks its own files; waiting here keeps that time out of the tests'
        // later limits.
        ASSERT_TRUE(kzo::testing::eventually([&] { return seed_handle.status().is_seeding; }, 30s));
    }
    // May be called again after `leech` is reset: the new session gets the same limiter and rename
    // table, and finds the app's registration still in place.
    void start_leech() {
        lt::session_params params(loopback_settings());
        params.disk_io_constructor = authorized_disk_io_constructor(session_folder, renames, limiter);
        leech = std::make_unique<lt::session>(std::move(params));
    }
    lt::torrent_handle add_leech(std::vector<lt::download_priority_t> priorities = {},
                                 lt::typed_bitfield<lt::piece_index_t> have = {}) {
        lt::add_torrent_params p;
        p.ti = std::make_shared<lt::torrent_info>(*info);
        // The app's destination decides where files go. Data written under this path instead would
        // be missed by expect_file(), which reads from the destination.
        p.save_path = (dir.path() / "ignored").string();
        p.file_priorities = std::move(priorities);
        // Claims these pieces as already present, the way a saved piece map does; when empty,
        // nothing is claimed.
        p.have_pieces = std::move(have);
        // Both flags are set by default. Clearing them starts the torrent at once, and keeps the
        // engine's queue from resuming it after a test pauses it.
        p.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        return leech->add_torrent(p);
    }
    void connect(const lt::torrent_handle& h) {
        h.connect_peer({boost::asio::ip::address_v4::loopback(), seed->listen_port()});
    }
    // Reads the alerts the app would act on: a completed file is sealed through the storage.
    void pump() {
        std::vector<lt::alert*> alerts;
        // The alerts belong to the session and stay valid only until the next pop_alerts, so the
        // error codes are copied into the map.
        leech->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* done = lt::alert_cast<lt::file_completed_alert>(a)) {
                ASSERT_TRUE(finish_torrent_file(session_folder, app->hash(), static_cast<int>(done->index)));
            }
            if (auto* e = lt::alert_cast<lt::torrent_delete_failed_alert>(a)) errors["delete"] = e->error;
            if (auto* e = lt::alert_cast<lt::storage_moved_failed_alert>(a)) errors["move"] = e->error;
            if (auto* e = lt::alert_cast<lt::file_rename_failed_alert>(a)) errors["rename"] = e->error;
            if (auto* e = lt::alert_cast<lt::read_piece_alert>(a); e && e->error) errors["read"] = e->error;
            // This entry carries no error code; tests look only at whether the key is there.
            if (lt::alert_cast<lt::fastresume_rejected_alert>(a)) errors["resume"] = lt::error_code();
        }
    }
    // Alerts are handled before each look at the condition, so a condition may rely on `errors`
    // and on completed files having been sealed.
    bool until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
        return kzo::testing::eventually(
            [&] {
                pump();
                return condition();
            },
            limit, 20ms);
    }
    // Byte for byte, without printing the bytes.
    static void expect_bytes(const std::string& got, const std::string& want, const std::string& what) {
        EXPECT_EQ(got.size(), want.size()) << what;
        EXPECT_TRUE(got == want) << what << ": the bytes differ";
    }
    void expect_file(int j) {
        // A missing file reads as empty and fails on its size, since the contents made here are
        // never empty.
        expect_bytes(platform::read_file(app->path_of(j)).value_or(""), content[static_cast<std::size_t>(j)],
                     "file " + std::to_string(j));
    }
    fs::path parts_path(int j) const { return session_folder / (app->hash() + ".parts") / std::to_string(j); }

    // Members are destroyed in reverse order, and the order here matters: the sessions go first,
    // then the app whose callbacks they may call, then the limiter, and the folder last.
    kzo::testing::TempDir dir;
    fs::path session_folder = dir.path() / "session";
    OpenFileLimiter limiter;
    std::shared_ptr<RenameTable> renames = std::make_shared<RenameTable>();
    std::vector<std::string> content;
    std::shared_ptr<lt::torrent_info> info;
    std::unique_ptr<App> app;
    std::unique_ptr<lt::session> seed;
    lt::torrent_handle seed_handle;
    std::unique_ptr<lt::session> leech;
    // Keeps the latest error of each kind; a test that goes through several cases has to clear it
    // between them.
    std::map<std::string, lt::error_code> errors;
};

// How this process holds the file open: O_RDONLY, O_RDWR, ... once per descriptor.
std::multiset<int> open_modes(const fs::path& path) {
    std::multiset<int> modes;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor may be gone between the listing and this call. The error then gives an
        // empty path, which does not match, and the entry is skipped.
        if (fs::read_symlink(fd.path(), ec) != path) continue;
        const std::string info =
            platform::read_file("/proc/self/fdinfo/" + fd.path().filename().string()).value_or("");
        const std::size_t at = info.find("flags:");
        // The flags are printed in octal, hence base 8. For example 0100002 masked with O_ACCMODE
        // leaves 2, which is O_RDWR.
        if (at != std::string::npos) modes.insert(std::stoi(info.substr(at + 6), nullptr, 8) & O_ACCMODE);
    }
    return modes;
}

// An unchosen file leaves the torrent at finished, as it has what it wants but not every piece;
// seeding needs them all.
bool finished(const lt::torrent_handle& h) {
    const auto s = h.status();
    return s.state == lt::torrent_status::finished || s.state == lt::torrent_status::seeding;
}

TEST_F(AuthorizedDiskIoTest, AnUnchosenFileIsNeverCreatedItsSharedBytesWaitInItsPartsFile) {
    make_content("three", {20000, 30000, 25000});
    // The piece where the third file starts also holds the end of the second.
    const auto third_at = static_cast<std::size_t>(info->files().file_offset(lt::file_index_t(2)));
    // With the files in the order of their sizes above, the third starts at 50000, inside piece 3
    // (49152 to 65535). That piece ends at 65536, so 15536 bytes of the third file arrive with the
    // end of the second.
    const std::size_t shared = (third_at / kPiece + 1) * kPiece - third_at;
    ASSERT_GT(third_at % kPiece, 0u);
    start_seed();
    start_leech();
    app->choose({0, 1});
    app->authorize();
    auto h = add_leech({lt::default_priority, lt::default_priority, lt::dont_download});
    connect(h);
    ASSERT_TRUE(until([&] { return finished(h); }));
    expect_file(0);
    expect_file(1);
    // Completed files are sealed, and held read-only when read again. The torrent may show finished
    // before the last file's completion alert is read, so the seal is awaited.
    for (int j : {0, 1})
        EXPECT_TRUE(until([&] { return !open_modes(app->path_of(j)).contains(O_RDWR); }, 5s)) << j;
    // Each file is longer than a piece, so piece 0 lies wholly in file 0 and reading it opens no
    // other file.
    h.read_piece(lt::piece_index_t(0));
    // Comparing the whole multiset also requires that exactly one descriptor is open, not merely
    // that none can write.
    ASSERT_TRUE(until([&] { return open_modes(app->path_of(0)) == std::multiset<int>{O_RDONLY}; }, 5s));
    EXPECT_FALSE(platform::path_present(app->path_of(2)));
    // The parts file equals the shared beginning and nothing more, so no piece belonging to the
    // third file alone was fetched.
    expect_bytes(platform::read_file(parts_path(2)).value_or(""), content[2].substr(0, shared), "parts file");
    EXPECT_EQ(parts_file_indices(session_folder, app->hash()), (std::set<int>{2}));

    // Chosen now: the shared bytes move into the new file, the rest comes from the seed.
    app->choose({0, 1, 2});
    // The app's choice is changed first, so that a preparation prompted by the new priorities
    // already finds file 2 chosen.
    h.prioritize_files(std::vector<lt::download_priority_t>(3, lt::default_priority));
    // Finished, the engine may have let the seed go already, and would never call it again: met anew, as the
    // app does when more files are chosen.
    h.clear_peers();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    for (int j = 0; j < 3; ++j) expect_file(j);
    EXPECT_FALSE(platform::path_present(parts_path(2)));
    EXPECT_TRUE(parts_file_indices(session_folder, app->hash()).empty());
}

TEST_F(AuthorizedDiskIoTest, ATorrentTheAppHasNotRegisteredStaysCheckingUntilItIs) {
    make_content("wait", {40000});
    start_seed();
    start_leech();
    app->choose({0});
    auto h = add_leech();
    connect(h);
    // Shows that something does not happen: while the torrent keeps waiting, this uses up the full
    // 800 ms.
    EXPECT_FALSE(until([&] { return h.status().state != lt::torrent_status::checking_resume_data; }, 800ms));
    EXPECT_FALSE(platform::path_present(app->path_of(0)));
    // Nothing is called on the torrent itself; the registration alone has to wake its check.
    app->authorize();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    expect_file(0);
}

TEST_F(AuthorizedDiskIoTest, ASingleFileTorrentIsWrittenUnderItsSavedRename) {
    make_content("single", {50000});
    start_seed();
    // The name is given twice: the table is for the storage, while rename_to() sets the path the
    // app opens. They have to agree.
    set_rename(*renames, session_folder, app->hash(), "my name.bin");
    app->rename_to("my name.bin");
    start_leech();
    app->choose({0});
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    remove_rename(*renames, session_folder, app->hash());
    expect_file(0);
    EXPECT_EQ(app->path_of(0), dir.path() / "dest" / "my name.bin");
    // The torrent was made from a folder, so without the rename its file would lie in dest/single.
    EXPECT_FALSE(platform::path_present(dir.path() / "dest" / "single"));
}

TEST_F(AuthorizedDiskIoTest, DeletingMovingAndRenamingAreRefused) {
    make_content("keep", {30000, 10000});
    start_seed();
    start_leech();
    app->choose({0, 1});
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    h.move_storage((dir.path() / "moved").string());
    h.rename_file(lt::file_index_t(0), "renamed.bin");
    ASSERT_TRUE(until([&] { return errors.contains("move") && errors.contains("rename"); }));
    // Removal comes last because moving and renaming need a torrent that is still in the session.
    leech->remove_torrent(h, lt::session::delete_files);
    ASSERT_TRUE(until([&] { return errors.contains("delete"); }));
    for (const char* what : {"move", "rename", "delete"})
        EXPECT_EQ(errors[what], std::errc::permission_denied) << what << ": " << errors[what].message();
    expect_file(0);
    expect_file(1);
    EXPECT_FALSE(platform::path_present(dir.path() / "moved"));
    EXPECT_FALSE(platform::path_present(app->path_of(0).parent_path() / "renamed.bin"));
}

TEST_F(AuthorizedDiskIoTest, OverTheOpenFileLimitHandlesCloseAndReopenWithTheDataRight) {
    std::vector<std::size_t> sizes;
    // Sizes run from 60 to 156 bytes and add up to 64089, which makes 4 pieces. A full piece thus
    // touches well over a hundred files, so one write spreads across many handles.
    for (std::size_t i = 0; i < 600; ++i) sizes.push_back(60 + i % 97);
    make_content("many", sizes);
    start_seed();
    start_leech();
    std::set<int> all;
    for (int j = 0; j < 600; ++j) all.insert(j);
    app->choose(all);
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }, 60s));
    EXPECT_LE(limiter.open_count(), OpenFileLimiter::kDefaultCapacity);
    // Staying under the limit proves little alone; a reopen shows that handles were really closed
    // early and needed again.
    EXPECT_GT(app->reopened.load(), 0);
    for (int j = 0; j < 600; ++j) expect_file(j);
}

TEST_F(AuthorizedDiskIoTest, AFileSwappedWhilePausedFailsWithTheReason) {
    make_content("swap", {30000, 20000});
    start_seed();
    start_leech();
    app->choose({0, 1});
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    h.pause();
    ASSERT_TRUE(
        until([&] { return (h.status().flags & lt::torrent_flags::paused) && limiter.open_count() == 0; }));
    ASSERT_TRUE(platform::write_text_file(app->path_of(0), "someone else's file"));
    h.resume();
    h.read_piece(lt::piece_index_t(0));
    ASSERT_TRUE(until([&] { return errors.contains("read"); }));
    EXPECT_EQ(errors["read"].message(), kReplacedWhilePaused);
    // The refusal must also leave the stranger's file as it was, not write torrent data over it.
    EXPECT_EQ(platform::read_file(app->path_of(0)).value(), "someone else's file");
}

TEST_F(AuthorizedDiskIoTest, APieceMapCountsOnlyWhereTheFilesAreLongEnough) {
    make_content("bitv", {40000, 30000});
    start_seed();
    start_leech();
    app->choose({0, 1});
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().state == lt::torrent_status::seeding; }));
    const auto all = h.status().pieces;
    const auto second_at = info->files().file_offset(lt::file_index_t(1));
    const auto second_size = info->files().file_size(lt::file_index_t(1));
    struct Case {
        const char* what;
        std::int64_t second_length;
        bool rejected;
    };
    // The order counts: the second case cuts the file for good, so the case with whole files has
    // to run first.
    const Case cases[] = {
        {"whole files", second_size, false},
        {"the second file cut short", 1000, true},
    };
    for (const Case& c : cases) {
        leech->remove_torrent(h);
        // Removal is asynchronous. The old torrent must be gone before its file is resized and the
        // same hash is added again.
        ASSERT_TRUE(until([&] { return leech->get_torrents().empty(); }));
        fs::resize_file(app->path_of(1), static_cast<std::uintmax_t>(c.second_length));
        errors.clear();
        // There is no connect() after this, so the pieces counted below come from the claimed map
        // and not from a new download.
        h = add_leech({}, all);
        ASSERT_TRUE(until([&] {
            const auto s = h.status();
            return s.state != lt::torrent_status::checking_resume_data &&
                   s.state != lt::torrent_status::checking_files;
        })) << c.what;
        EXPECT_EQ(errors.contains("resume"), c.rejected) << c.what;
        // A piece survives unless it runs into the part of the second file that is gone.
        const auto pieces = h.status().pieces;
        int kept = 0;
        for (const lt::piece_index_t p : info->piece_range()) {
            const std::int64_t start = static_cast<std::int64_t>(static_cast<int>(p)) * kPiece;
            const std::int64_t end = start + info->piece_size(p);
            // With the 40000-byte file first and the second cut to 1000, bytes from 41000 on are
            // gone. Piece 2 (32768 to 49152) crosses that point and is lost with 3 and 4, while 0
            // and 1 stay. At full length no piece ends past 70000, so none is lost.
            const bool lost = end > second_at + c.second_length && start < second_at + second_size;
            EXPECT_EQ(pieces.get_bit(p), !lost) << c.what << " piece " << static_cast<int>(p);
            kept += lost ? 0 : 1;
        }
        EXPECT_EQ(kept == info->num_pieces(), !c.rejected) << c.what;
    }
}

TEST_F(AuthorizedDiskIoTest, ARecheckAfterAKillFindsEveryPieceThePieceMapClaims) {
    make_content("kill", {120000, 80000});
    start_seed(60000);
    start_leech();
    app->choose({0, 1});
    app->authorize();
    auto h = add_leech();
    connect(h);
    ASSERT_TRUE(until([&] { return h.status().num_pieces >= 3; }));
    const auto claimed = h.status().pieces;  // what the piece map file would hold
    leech.reset();                           // no orderly stop of the torrent
    start_leech();
    // Added without a piece map and without a peer, so whatever the recheck finds must have been
    // on disk when the first session ended.
    h = add_leech();
    h.force_recheck();
    ASSERT_TRUE(until([&] {
        const auto s = h.status();
        return s.state != lt::torrent_status::checking_resume_data &&
               s.state != lt::torrent_status::checking_files;
    }));
    const auto found = h.status().pieces;
    int claimed_count = 0;
    for (const lt::piece_index_t p : info->piece_range()) {
        // The check goes one way: pieces that reached the disk after the snapshot may be found
        // without having been claimed.
        if (!claimed.get_bit(p)) continue;
        ++claimed_count;
        EXPECT_TRUE(found.get_bit(p)) << static_cast<int>(p);
    }
    // Keeps the loop from passing without having compared anything.
    EXPECT_GE(claimed_count, 3);
}

// A check of the files on disk goes file by file, each reopened; a stop of the torrent or of the session
// ends it at the next file, and the torrent checks again when it runs.
TEST_F(AuthorizedDiskIoTest, ACheckUnderWayEndsAtTheNextFileWhenTheTorrentOrTheSessionStops) {
    make_content("slow", std::vector<std::size_t>(300, 1));
    std::set<int> all;
    for (int j = 0; j < 300; ++j) all.insert(j);
    app->choose(all);
    // Files handed over closed force the check through the open callback for each one, which makes
    // its progress countable and slow enough to interrupt.
    app->hand_closed = true;
    app->open_delay = 30ms;  // a check of about 9 s
    const auto checking = [](const lt::torrent_handle& h) {
        return h.status().state == lt::torrent_status::checking_resume_data;
    };
    for (const bool whole_session : {false, true}) {
        SCOPED_TRACE(whole_session ? "the session ends" : "the torrent is removed");
        start_leech();
        app->authorize();
        auto h = add_leech();
        // Five reopens show that the check is well under way, so the stop lands in its middle and
        // not before its start.
        ASSERT_TRUE(until([&] { return app->reopened.load() >= 5; }, 10s));
        ASSERT_TRUE(checking(h));
        const auto asked = std::chrono::steady_clock::now();
        if (!whole_session) leech->remove_torrent(h);
        // Destroying the session waits for its work to end, so a check that ran on to its last
        // file would show in the time measured here.
        leech.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        // A check that ran to the end would have reopened all 300 files.
        EXPECT_LT(app->reopened.load(), 200);
        // Reset only after the session is gone, when no callback can still add to the count for
        // the next round.
        app->reopened = 0;
    }
}

}  // namespace
}  // namespace kzo::torrent
