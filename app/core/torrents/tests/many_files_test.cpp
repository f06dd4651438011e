// A torrent of many files: the storage's reopen of each file reads the ownership record once while it stays
// the same (it read and parsed the whole record again for each file, minutes for 30,000 files).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "app/core/torrents/ownership/prepare_files.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/storage/authorized_storage.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

// Counts how often the files of a folder are opened while it is watched.
class OpenCount {
  public:
    explicit OpenCount(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The closes too: the system merges an event with the same one just before it.
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCount() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;
    bool watching() const { return watch_ >= 0; }
    // The opens of `name` since the last call; many more than counted when the queue overflowed.
    std::size_t opens_of(const std::string& name) {
        std::size_t count = 0;
        alignas(inotify_event) char buffer[65536];
        while (true) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) count += 1000000;
                if ((event->mask & IN_OPEN) && event->len > 0 && name == event->name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int fd_ = -1;
    int watch_ = -1;
};

TEST(ReopenByRecord, TheRecordIsReadOnceForEveryFileAndAgainOnlyWhenItChanged) {
    kzo::testing::TempDir dir;
    PrepareRequest request;
    request.ownership.token = std::string(64, 'b');
    constexpr std::uint64_t kFiles = 3000;
    for (std::uint64_t i = 0; i < kFiles; ++i)
        request.ownership.files.push_back({i, fs::path("d" + std::to_string(i / 500)) / std::to_string(i)});
    request.torrents_folder = dir.path() / "torrents";
    request.root = dir.path() / "downloads" / "many";
    Ledger fresh;
    fresh.token = request.ownership.token;
    ASSERT_TRUE(write_ownership(fresh, request.torrents_folder));
    ASSERT_TRUE(prepare_torrent_files(request));
    const fs::path session = dir.path() / "session";
    const std::string key(40, 'd');
    authorize_torrent(session, key, request, {}, std::make_shared<StorageRefusal>());
    const auto registered = torrent::find_authorized_torrent(session, key);
    ASSERT_TRUE(registered && registered->open);
    OpenCount record(request.torrents_folder / "ownership");
    ASSERT_TRUE(record.watching());
    const std::string name = request.ownership.token + ".json";

    for (std::uint64_t i = 0; i < kFiles; ++i) {
        auto opened = (*registered->open)(static_cast<int>(i));
        ASSERT_TRUE(opened) << i << ": " << opened.error().text;
        EXPECT_EQ(opened->path, request.root / request.ownership.files[i].path);
    }
    EXPECT_LE(record.opens_of(name), 1u);

    // The record changed (file 7 no longer the program's): the next reopen reads it again and refuses 7.
    auto ledger = read_ownership(request.ownership, request.torrents_folder);
    ASSERT_TRUE(ledger);
    std::erase_if(ledger->files, [](const Receipt& r) { return r.index == 7; });
    ASSERT_TRUE(write_ownership(*ledger, request.torrents_folder));
    (void)record.opens_of(name);
    auto refused = (*registered->open)(7);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, torrent::kReplacedWhilePaused);
    EXPECT_TRUE((*registered->open)(8));
    EXPECT_EQ(record.opens_of(name), 1u);
    torrent::forget_authorized_torrent(session, key);
}

KZO_IN_FRESH_NETWORK_NAMESPACE();

// A torrent started as a download is, on a real session: the kept .torrent, a fresh ownership record, the
// files made and handed to the session, which checks them.
struct StartedTorrent {
    explicit StartedTorrent(const std::string& bytes, const std::string& folder_name) {
        context->torrents_folder = [folder = torrents] { return std::optional<fs::path>(folder); };
        model::Settings s = model::default_settings();
        s.torrent_dht = false;
        s.torrent_upnp = false;
        s.torrent_lsd = false;
        store_torrent_options(*context, build_torrent_options(s, torrents, engine::NetworkOptions{}));
        key = torrent::info_hash_hex(bytes).value_or("");
        auto listed = torrent::read_torrent_files(bytes);
        if (!listed) return;
        fs::create_directories(kept_torrent_path(torrents, key).parent_path());
        if (!platform::write_text_file(kept_torrent_path(torrents, key), bytes)) return;
        input.key = key;
        input.spec.hash = key;
        input.spec.folder = dir.path() / "downloads" / folder_name;
        input.spec.ownership = new_ownership(*listed);
        input.dest = input.spec.folder;
        Ledger fresh;
        fresh.token = input.spec.ownership->token;
        record_name = fresh.token + ".json";
        if (!write_ownership(fresh, torrents)) return;
        ready = true;
    }
    ~StartedTorrent() {
        state.session.reset();
        TorrentServices(nullptr, context).shutdown();
    }
    StartedTorrent(const StartedTorrent&) = delete;
    StartedTorrent& operator=(const StartedTorrent&) = delete;

    void start() { run_torrent_start(*context, writes, input, state); }
    torrent::TorrentPhase phase() const {
        auto figures = torrent::engine_figures(*state.session, key);
        return figures ? figures->state : torrent::TorrentPhase::Error;
    }
    // Started, and its check over within the bound.
    bool checked(std::chrono::seconds limit) const {
        return state.phase == TorrentStartState::Phase::Started &&
               eventually([&] { return phase() != torrent::TorrentPhase::Checking; }, limit);
    }

    kzo::testing::TempDir dir{"started"};
    fs::path torrents = dir.path() / "torrents";
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    KeptWrites writes;
    TorrentStartInput input;
    TorrentStartState state;
    std::string key;
    std::string record_name;
    bool ready = false;
};

// A .torrent of 30,000 one-byte files started as a download is: its files made, handed to a real session and
// checked there. The check ends (it took minutes), the record read a few times rather than once per file,
// and the session then stops within two seconds.
TEST(ManyFiles, ATorrentOfThirtyThousandFilesIsCheckedWithoutRereadingItsRecord) {
    KZO_SKIP_WITHOUT_NETNS();
    constexpr int kFiles = 30000;
    std::vector<torrent::testing::FileSpec> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back({{"d" + std::to_string(i / 1000), std::to_string(i) + ".txt"}, 1});
    torrent::testing::TorrentSpec made = torrent::testing::multi_file(std::move(files));
    made.name = "many";
    auto started = std::make_unique<StartedTorrent>(torrent::testing::make_torrent(made), "many");
    ASSERT_TRUE(started->ready);
    OpenCount record(started->torrents / "ownership");
    ASSERT_TRUE(record.watching());
    started->start();
    ASSERT_EQ(started->state.phase, TorrentStartState::Phase::Started)
        << engine::run_error_log_text(started->state.failure);
    EXPECT_TRUE(started->checked(120s));
    EXPECT_EQ(started->phase(), torrent::TorrentPhase::Downloading);
    EXPECT_LE(record.opens_of(started->record_name), 10u);

#if defined(__SANITIZE_ADDRESS__)
    constexpr auto kBound = 6s;  // the sanitized session is several times slower
#else
    constexpr auto kBound = 2s;
#endif
    const auto asked = std::chrono::steady_clock::now();
    started.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kBound);
}

// Names the rules mend, started on a real session: each file is made under the name the reader gives and
// the engine takes that same name (its own for bytes that are no UTF-8 differs); a link entry is an empty
// file, and nothing is written outside the torrent's folder.
TEST(TorrentNamesStarted, EachFileIsMadeAndCheckedUnderTheNameTheRulesGave) {
    KZO_SKIP_WITHOUT_NETNS();
    using torrent::testing::FileSpec;
    const FileSpec link({"passwd"}, 7, "l",
                        {{"symlink path", torrent::testing::bstrings({"..", "..", "..", "etc", "passwd"})}});
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::set<std::string> made;
    };
    const Case cases[] = {
        {"a link out of the folder", {{{"a.txt"}, 10}, link}, {"a.txt", "passwd"}},
        {"FF FE before an extension", {{{"\xFF\xFE.bin"}, 3}, {{"b.txt"}, 4}}, {"\uFFFD\uFFFD.bin", "b.txt"}},
        {"Latin-1", {{{"caf\xE9.txt"}, 3}, {{"b\xE9.txt"}, 4}}, {"caf\u00E9.txt", "b\u00E9.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torrent::testing::TorrentSpec spec = torrent::testing::multi_file(c.files);
        spec.name = "t";
        StartedTorrent started(torrent::testing::make_torrent(spec), "t");
        ASSERT_TRUE(started.ready);
        started.start();
        ASSERT_EQ(started.state.phase, TorrentStartState::Phase::Started)
            << engine::run_error_log_text(started.state.failure);
        ASSERT_TRUE(started.checked(30s));
        EXPECT_EQ(started.phase(), torrent::TorrentPhase::Downloading)
            << torrent::engine_figures(*started.state.session, started.key)->error.value_or("");
        std::set<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(started.dir.path() / "downloads"))
            if (!entry.is_directory())
                made.insert(entry.path().lexically_relative(started.input.spec.folder).generic_string() +
                            (entry.is_symlink() ? " (link)" : ""));
        EXPECT_EQ(made, c.made);
    }
}

}  // namespace
}  // namespace kzo::app
