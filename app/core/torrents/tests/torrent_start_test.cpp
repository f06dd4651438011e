// The app's torrent session: the options the settings give, the refusals before anything starts, one
// session for callers that meet, and the restored torrents matched against the download list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/torrents/torrent_start.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

model::Settings socks_settings(std::string host, std::string port, std::string user, std::string pass) {
    model::Settings s = model::default_settings();
    s.proxy_mode = 3;
    s.proxy_kind = model::ProxyKind::Socks5;
    s.proxy_remote_dns = false;
    s.proxy_host = std::move(host);
    s.proxy_port = std::move(port);
    s.proxy_user = std::move(user);
    s.proxy_pass = std::move(pass);
    return s;
}

// The connection record's proxy as the core derives it from the settings alone.
std::optional<net::ProxyConfig> record_proxy(const model::Settings& settings) {
    return engine::effective_proxy(settings, nullptr);
}

TEST(TorrentProxyUrl, OnlyAManualSocks5ProxyGivesTheEngineAnAddress) {
    struct Case {
        model::Settings settings;
        std::optional<std::string> want;
    };
    model::Settings http = socks_settings("proxy.example", "3128", "", "");
    http.proxy_kind = model::ProxyKind::Http;
    model::Settings system = socks_settings("proxy.example", "1080", "", "");
    system.proxy_mode = 1;
    model::Settings remote_dns = socks_settings("proxy.example", "1080", "", "");
    remote_dns.proxy_remote_dns = true;
    const Case cases[] = {
        {socks_settings("proxy.example", "1080", "", ""), "socks5://proxy.example:1080"},
        {remote_dns, "socks5h://proxy.example:1080"},
        {socks_settings("socks5h://proxy.example/", "1080", "", ""), "socks5h://proxy.example:1080"},
        {socks_settings("proxy.example", "1080", "me@home", "p:w/d"),
         "socks5://me%40home:p%3Aw%2Fd@proxy.example:1080"},
        {socks_settings("proxy.example", "1080", "me", ""), "socks5://me@proxy.example:1080"},
        {socks_settings("", "1080", "", ""), std::nullopt},
        {socks_settings("http://proxy.example", "3128", "", ""), std::nullopt},
        {http, std::nullopt},
        {system, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torrent_proxy_url(record_proxy(c.settings)), c.want) << c.settings.proxy_host;
    // A record's proxy that answers per address gives the session none.
    const std::optional<net::ProxyConfig> per_address[] = {
        std::nullopt, net::NoProxy{}, net::SystemProxy{},
        net::PacScript{std::make_shared<const std::string>("function FindProxyForURL(u, h) { return "
                                                           "\"SOCKS5 proxy.example:1080\"; }")}};
    for (const auto& proxy : per_address) EXPECT_EQ(torrent_proxy_url(proxy), std::nullopt);
}

TEST(SettingsUserAgent, BlankAndTheOldDefaultCountAsNotSet) {
    EXPECT_EQ(settings_user_agent("  Fetcher/2.0 \t"), "Fetcher/2.0");
    EXPECT_EQ(settings_user_agent("   "), std::nullopt);
    EXPECT_EQ(settings_user_agent(""), std::nullopt);
    EXPECT_EQ(settings_user_agent(" Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko "),
              std::nullopt);
    EXPECT_EQ(settings_user_agent("Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko2"),
              "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko2");
}

struct German {
    German() { i18n::apply_language_choice("de"); }
    ~German() { i18n::set_active_language(i18n::kEnglishIndex); }
    German(const German&) = delete;
    German& operator=(const German&) = delete;
};

net::AdapterBinding bound(std::optional<std::string> v4, std::optional<std::string> v6) {
    net::BoundAdapter adapter;
    adapter.label = "Wired (eth1)";
    adapter.name = "eth1";
    if (v4) adapter.ipv4 = asio::ip::make_address_v4(*v4);
    if (v6) adapter.ipv6 = asio::ip::make_address_v6(*v6);
    return net::AdapterBinding::bound(adapter);
}

TEST(TorrentAdapterBinding, IPv4FirstThenIPv6AndAnAdapterWithoutAddressIsRefusedByName) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(torrent_adapter_binding(net::AdapterBinding::none())));
    const auto v4 = torrent_adapter_binding(bound("203.0.113.7", "2001:db8::7"));
    ASSERT_TRUE(std::holds_alternative<torrent::IpAddress>(v4));
    EXPECT_EQ(std::get<torrent::IpAddress>(v4), torrent::parse_ip_text("203.0.113.7"));
    const auto v6 = torrent_adapter_binding(bound(std::nullopt, "2001:db8::7"));
    ASSERT_TRUE(std::holds_alternative<torrent::IpAddress>(v6));
    EXPECT_EQ(std::get<torrent::IpAddress>(v6), torrent::parse_ip_text("2001:db8::7"));
    EXPECT_EQ(std::get<net::AdapterError>(torrent_adapter_binding(bound(std::nullopt, std::nullopt))),
              net::AdapterError::down("Wired (eth1)"));
    EXPECT_EQ(std::get<net::AdapterError>(torrent_adapter_binding(net::AdapterBinding::named("wlan0"))),
              net::AdapterError::down("wlan0"));
}

// The refusal is made while English is active and shown later in German, as the other failures are, and
// the log says it in English.
TEST(StartTorrents, AnAdapterThatIsNotConnectedIsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    kzo::testing::TempDir dir;
    TorrentContext context;
    context.torrents_folder = [folder = dir.path() / "torrents"] { return std::optional<fs::path>(folder); };
    const auto started = start_torrents(context, {}, net::AdapterBinding::named("wlan0"));
    const auto* refusal = std::get_if<engine::RunError>(&started);
    ASSERT_TRUE(refusal);
    const German german;
    EXPECT_EQ(engine::run_error_text(*refusal), "der Netzwerkadapter wlan0 ist nicht verbunden");
    EXPECT_EQ(engine::run_error_log_text(*refusal), "the network adapter wlan0 is not connected");
    EXPECT_FALSE(borrow_torrent_session(*context.slot));
}

// At shutdown a session start and a listing are refused without a session; the refusal, made while English
// is active, is shown in the language of the moment and logged in English.
TEST(TorrentsAtShutdown, AreRefusedInTheInterfaceLanguageAndLoggedInEnglish) {
    kzo::testing::TempDir dir;
    struct Case {
        std::string_view what;
        std::function<JobFailure(TorrentContext&)> refuse;
    };
    const Case cases[] = {
        {"a session's start",
         [](TorrentContext& context) {
             context.gate->closing = true;
             auto started = start_torrents(context, {}, net::AdapterBinding::none());
             const auto* refusal = std::get_if<engine::RunError>(&started);
             return refusal ? JobFailure(*refusal) : JobFailure(PlainText{"started"});
         }},
        {"a listing",
         [](TorrentContext& context) {
             context.gate->closed = true;
             TorrentRequest request;
             request.magnet = "magnet:?xt=urn:btih:" + std::string(40, 'e');
             auto listed =
                 list_requested_torrent(context, {}, request, 1s, net::AdapterBinding::none(), nullptr);
             const auto* refusal = std::get_if<JobFailure>(&listed);
             return refusal ? *refusal : JobFailure(PlainText{"listed"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TorrentContext context;
        context.torrents_folder = [folder = dir.path() / "torrents"] {
            return std::optional<fs::path>(folder);
        };
        const JobFailure refusal = c.refuse(context);
        {
            const German german;
            EXPECT_EQ(job_failure_text(refusal), "Kivo Download Manager wird gerade beendet");
        }
        EXPECT_EQ(job_failure_text(refusal), "Kivo Download Manager is closing");
        EXPECT_EQ(job_failure_log_text(refusal), "Kivo Download Manager is closing");
        EXPECT_FALSE(borrow_torrent_session(*context.slot));
    }
}

TEST(BuildTorrentOptions, TheSettingsGiveTheSessionOptions) {
    model::Settings s = socks_settings("proxy.example", "1080", "", "");
    s.torrent_port = 0;
    s.torrent_blocklist = "   ";
    s.torrent_utp = false;
    s.torrent_lsd = false;
    engine::NetworkOptions network;
    network.proxy = record_proxy(s);
    network.adapter = bound(std::nullopt, std::nullopt);
    auto plain = build_torrent_options(s, "/t", network);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->folder, fs::path("/t"));
    EXPECT_FALSE(plain->proxy_url);  // torrent_proxy is off
    EXPECT_FALSE(plain->blocklist_file);
    EXPECT_FALSE(plain->bind_ip);  // the adapter's text is dropped here
    EXPECT_FALSE(plain->port);
    EXPECT_TRUE(plain->app_files);
    EXPECT_FALSE(plain->utp);
    EXPECT_FALSE(plain->lsd);

    s.torrent_proxy = true;
    s.torrent_port = 51413;
    s.torrent_blocklist = " https://lists.example/level1.gz ";
    network.adapter = bound("203.0.113.7", std::nullopt);
    auto proxied = build_torrent_options(s, "/t", network);
    ASSERT_TRUE(proxied);
    EXPECT_EQ(proxied->proxy_url, "socks5://proxy.example:1080");
    EXPECT_EQ(proxied->blocklist_file, fs::path("/t/blocklist.p2p"));
    EXPECT_EQ(proxied->port, 51413);
    EXPECT_EQ(proxied->bind_ip, torrent::parse_ip_text("203.0.113.7"));

    s.proxy_kind = model::ProxyKind::Http;
    network.proxy = record_proxy(s);
    EXPECT_FALSE(build_torrent_options(s, "/t", network));
}

TEST(BuildTorrentOptions, TheDefaultSettingsLeaveLocalDiscoveryOff) {
    const model::Settings s = model::default_settings();
    engine::NetworkOptions network;
    network.proxy = record_proxy(s);
    auto options = build_torrent_options(s, "/t", network);
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->lsd);
}

// The session takes the proxy of the connection record in force, not one worked out from the stored
// settings again: a proxy given for this run only counts, and a script's stands in for the typed keys.
TEST(BuildTorrentOptions, TheRecordsProxyWinsOverTheStoredSettings) {
    model::Settings s = model::default_settings();
    s.torrent_proxy = true;
    engine::NetworkOptions network;
    network.proxy = net::ManualProxy{"socks5h://run.example:1080", std::nullopt, "", true, true};
    auto given = build_torrent_options(s, "/t", network);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->proxy_url, "socks5h://run.example:1080");

    s = socks_settings("proxy.example", "1080", "", "");
    s.torrent_proxy = true;
    network.proxy = net::PacScript{std::make_shared<const std::string>("function FindProxyForURL() {}")};
    EXPECT_FALSE(build_torrent_options(s, "/t", network));
}

// A context whose session stays inside the test: no DHT, no port mapping, its own folder.
std::shared_ptr<TorrentContext> lab_context(const fs::path& folder) {
    auto context = std::make_shared<TorrentContext>();
    context->torrents_folder = [folder] { return std::optional<fs::path>(folder); };
    model::Settings s = model::default_settings();
    s.torrent_dht = false;
    s.torrent_upnp = false;
    store_torrent_options(*context, build_torrent_options(s, folder, engine::NetworkOptions{}));
    return context;
}

std::string started_error(const std::variant<torrent::SessionPtr, engine::RunError>& started) {
    const auto* failure = std::get_if<engine::RunError>(&started);
    return failure ? engine::run_error_text(*failure) : std::string();
}

TEST(StartTorrents, RefusalsComeBeforeAnythingIsMadeAndLeaveTheSlotEmpty) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path() / "torrents";
    auto context = lab_context(folder);

    TorrentContext no_data = *context;
    no_data.torrents_folder = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(started_error(start_torrents(no_data, {}, net::AdapterBinding::none())),
              "no data folder for torrents");
    EXPECT_EQ(started_error(start_torrents(*context, {}, net::AdapterBinding::named("wlan0"))),
              "the network adapter wlan0 is not connected");

    model::Settings wants_proxy = model::default_settings();
    wants_proxy.torrent_proxy = true;
    TorrentServices services(nullptr, context);
    services.start_torrents(wants_proxy);
    EXPECT_FALSE(context->options->get());
    EXPECT_EQ(started_error(start_torrents(*context, {}, net::AdapterBinding::none())),
              "Torrent settings say to use the proxy, but Proxy / Socks has no SOCKS5 proxy");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(borrow_torrent_session(*context->slot));

    // Once the options are there again, the next call starts.
    context->options->set(lab_context(folder)->options->get());
    auto started = start_torrents(*context, {}, net::AdapterBinding::none());
    ASSERT_TRUE(std::holds_alternative<torrent::SessionPtr>(started)) << started_error(started);
    EXPECT_TRUE(fs::is_directory(folder / "session"));
    EXPECT_EQ(context->running_options->get()->folder, folder);
    services.shutdown();
    EXPECT_FALSE(borrow_torrent_session(*context->slot));
    EXPECT_FALSE(context->running_options->get());
}

// A start fails on its worker while English is active; the run's row, made later in German, says it in
// German, and the log says it in English.
TEST(TorrentStartFailure, IsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    kzo::testing::TempDir dir;
    struct Case {
        std::string_view what;
        std::optional<fs::path> folder;
        std::string german;
        std::string english;
        std::optional<platform::IoError> kept_write = {};  // how the add's write of the kept .torrent ended
    };
    const Case cases[] = {
        {"no data folder", std::nullopt, "kein Datenordner für Torrents", "no data folder for torrents"},
        {"no kept .torrent", dir.path() / "torrents",
         "Die gespeicherte .torrent-Datei fehlt oder ist nicht lesbar. Fügen Sie den Torrent erneut hinzu, "
         "um "
         "seine Metadaten wiederherzustellen; behalten Sie seine vorhandenen Dateien.",
         std::string(kKeptTorrentMissing)},
        {"the kept .torrent not written", dir.path() / "torrents",
         "der Puffer konnte nicht vollständig geschrieben werden", "failed to write whole buffer",
         platform::IoError::because(platform::IoErrorKind::WriteZero, "failed to write whole buffer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TorrentContext context;
        context.torrents_folder = [folder = c.folder] { return folder; };
        TorrentStartInput input;
        input.key = std::string(40, 'e');
        input.spec.hash = input.key;
        KeptWrites writes;
        if (c.kept_write) {
            std::promise<std::optional<platform::IoError>> written;
            written.set_value(c.kept_write);
            writes.pending[input.key] = written.get_future().share();
        }
        auto state = std::make_shared<TorrentStartState>();
        run_torrent_start(context, writes, std::move(input), *state);
        ASSERT_EQ(state->phase, TorrentStartState::Phase::Failed);
        const TorrentRun run(std::string(40, 'e'), state, false, nullptr, nullptr);
        const German german;
        const std::optional<engine::Snapshot> row = run.run_snapshot();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->state, engine::RunState::Failed);
        EXPECT_EQ(engine::run_error_text(row->error), c.german);
        EXPECT_EQ(engine::run_error_log_text(row->error), c.english);
    }
}

// A kept .torrent that could not be written (here: a folder at its name) keeps the safe save's own
// sentence, which the action's log line words in the language it is written in.
TEST(KeptTorrentFile, AFailedWriteIsWordedWhereTheActionsLineIsWritten) {
    kzo::testing::TempDir dir;
    const std::string key(40, 'c');
    const fs::path kept = kept_torrent_path(dir.path(), key);
    fs::create_directories(kept.parent_path());
    fs::create_directories(kept);
    const std::optional<platform::IoError> failed = keep_torrent_file(dir.path(), key, "d4:infod1:xi1eee");
    ASSERT_TRUE(failed);
    const ActionFailed action{engine::io_run_error(*failed), TorrentAction::Kind::AddTrackers};
    const std::string english = "The trackers could not be added: cannot save " + kept.string() + ": " +
                                platform::os_error_text(EISDIR) + "; the original file was not changed";
    EXPECT_EQ(action_log_text(action), english);
    {
        const German german;
        const std::optional<std::string> line = action_log_text(action);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find("kann nicht gespeichert werden: " + platform::os_error_text(EISDIR) +
                             "; die ursprüngliche Datei wurde nicht verändert"),
                  std::string::npos)
            << *line;
    }
    EXPECT_EQ(engine::run_error_log_text(action.error), english.substr(english.find("cannot save")));
}

// A session folder that can't be made keeps the system's words inside the sentence, which follows the
// language it is shown in; the log has it in English.
TEST(StartTorrents, AnEngineThatDidNotStartIsWordedWhereItIsShown) {
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path() / "torrents";
    ASSERT_TRUE(platform::write_text_file(folder, "a file where the folder goes"));
    auto context = lab_context(folder);
    const auto started = start_torrents(*context, {}, net::AdapterBinding::none());
    const auto* failure = std::get_if<engine::RunError>(&started);
    ASSERT_TRUE(failure);
    const std::string words = std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(engine::run_error_text(*failure), "torrents could not start: " + words);
    const German german;
    EXPECT_EQ(engine::run_error_text(*failure), "Torrents konnten nicht gestartet werden: " + words);
    EXPECT_EQ(engine::run_error_log_text(*failure), "torrents could not start: " + words);
    EXPECT_FALSE(borrow_torrent_session(*context->slot));
}

TEST(StartTorrents, CallersThatMeetGetOneSessionAndABorrowNeverWaitsForTheStart) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    auto context = lab_context(dir.path() / "torrents");
    std::promise<void> holding;
    std::promise<void> release;
    // A start in progress holds the slot: a borrow gives none at once.
    std::thread holder([&] {
        std::lock_guard hold(context->slot->mutex);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    EXPECT_FALSE(borrow_torrent_session(*context->slot));
    auto first = std::async(std::launch::async, [&] { return start_torrents(*context, {}, {}); });
    auto second = std::async(std::launch::async, [&] { return start_torrents(*context, {}, {}); });
    EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout);
    release.set_value();
    holder.join();
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(std::holds_alternative<torrent::SessionPtr>(a)) << started_error(a);
    ASSERT_TRUE(std::holds_alternative<torrent::SessionPtr>(b)) << started_error(b);
    EXPECT_EQ(std::get<torrent::SessionPtr>(a), std::get<torrent::SessionPtr>(b));
    EXPECT_EQ(borrow_torrent_session(*context->slot), std::get<torrent::SessionPtr>(a));
    TorrentServices(nullptr, context).shutdown();
}

template <class Ready>
bool wait_until(Ready&& ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(StartTorrents, RestoredTorrentsTheListKnowsStayPausedTheOthersGoWithTheirSideFiles) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path() / "torrents";
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    ASSERT_TRUE(platform::write_text_file(data / "kept.bin", std::string(40000, 'k')));
    ASSERT_TRUE(platform::write_text_file(data / "gone.bin", std::string(40000, 'g')));
    auto kept = torrent::make_torrent_of(data / "kept.bin");
    auto gone = torrent::make_torrent_of(data / "gone.bin");
    ASSERT_TRUE(kept && gone);
    {
        // An earlier run with both torrents finished, in the saved list with their piece maps.
        torrent::TorrentOptions o = *lab_context(folder)->options->get();
        o.app_files = false;
        auto earlier = torrent::start_session(o);
        ASSERT_TRUE(earlier) << torrent::describe(earlier.error());
        for (const auto* made : {&*kept, &*gone}) {
            ASSERT_TRUE(torrent::add_torrent(**earlier, made->bytes, data.string(), std::nullopt, {}, false));
            ASSERT_TRUE(wait_until(
                [&] {
                    auto f = torrent::engine_figures(**earlier, made->info_hash);
                    return f && f->state == torrent::TorrentPhase::Finished;
                },
                10s));
        }
        torrent::shutdown_torrent_session(**earlier);
    }
    const fs::path session_dir = folder / "session";
    ASSERT_TRUE(fs::exists(torrent::piece_map_path(session_dir, gone->info_hash)));

    auto context = lab_context(folder);
    // The list's hash may be written in capitals: keys are compared lower-cased.
    auto started = start_torrents(*context, known_torrents({[&] {
        model::Item item;
        item.torrent = model::TorrentSpec{};
        item.torrent->hash = platform::to_ascii_upper(kept->info_hash);
        return item;
    }()}),
                                  {});
    ASSERT_TRUE(std::holds_alternative<torrent::SessionPtr>(started)) << started_error(started);
    torrent::TorrentSession& session = *std::get<torrent::SessionPtr>(started);
    EXPECT_EQ(torrent::torrent_keys(session), std::vector<std::string>{kept->info_hash});
    EXPECT_EQ(torrent::torrent_state(session, kept->info_hash), torrent::EngineState::Paused);
    EXPECT_FALSE(fs::exists(torrent::piece_map_path(session_dir, gone->info_hash)));
    EXPECT_TRUE(fs::exists(torrent::piece_map_path(session_dir, kept->info_hash)));
    // Its files were never the session's to delete.
    EXPECT_TRUE(fs::exists(data / "gone.bin"));
    TorrentServices(nullptr, context).shutdown();
    const std::string saved = platform::read_file(session_dir / "session.json").value_or("");
    EXPECT_NE(saved.find(kept->info_hash), std::string::npos);
    EXPECT_EQ(saved.find(gone->info_hash), std::string::npos);
}

// The row menu's torrent commands on a torrent the session holds: its piece order follows the download's
// switches, and its magnet link comes from the kept .torrent file, else from the link it was added with.
TEST(TorrentServicesRow, ThePieceOrderReachesTheSessionAndTheMagnetComesFromTheKeptFile) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path() / "torrents";
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    ASSERT_TRUE(platform::write_text_file(data / "row.bin", std::string(40000, 'r')));
    auto made = torrent::make_torrent_of(data / "row.bin");
    ASSERT_TRUE(made) << made.error();
    auto context = lab_context(folder);
    auto started = start_torrents(*context, {}, {});
    ASSERT_TRUE(std::holds_alternative<torrent::SessionPtr>(started)) << started_error(started);
    torrent::TorrentSession& session = *std::get<torrent::SessionPtr>(started);
    ASSERT_TRUE(torrent::add_torrent(session, made->bytes, data.string(), std::nullopt, {}, true));

    AppCore core;
    model::Item item;
    item.id = 1;
    item.url = "magnet:?xt=urn:btih:" + made->info_hash;
    item.torrent = model::TorrentSpec{};
    item.torrent->hash = platform::to_ascii_upper(made->info_hash);
    core.add_item(item);
    TorrentServices services(nullptr, context);
    services.attach(core.core_parts());
    struct Case {
        bool in_order, ends_first;
        std::uint8_t order;  // 0 in order, 1 with the ends first, 2 normal
    };
    for (const Case c : {Case{true, false, 0}, Case{true, true, 1}, Case{false, true, 2}, Case{true, true, 1},
                         Case{false, false, 2}}) {
        core.edit(core.items()[0].id, [&](model::Item& held) { held.torrent->in_order = c.in_order; });
        core.edit(core.items()[0].id, [&](model::Item& held) { held.torrent->ends_first = c.ends_first; });
        services.apply_torrent_piece_order(1);
        EXPECT_EQ(torrent::piece_order(session, made->info_hash), c.order) << c.in_order << c.ends_first;
    }

    EXPECT_EQ(services.torrent_magnet_link(core.items()[0]), item.url) << "no kept file yet";
    const fs::path kept = kept_torrent_path(folder, made->info_hash);
    fs::create_directories(kept.parent_path());
    ASSERT_TRUE(platform::write_text_file(kept, made->bytes));
    const std::optional<std::string> magnet = services.torrent_magnet_link(core.items()[0]);
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet, torrent::magnet_link_of(made->bytes));
    EXPECT_NE(magnet->find("dn=row.bin"), std::string::npos) << *magnet;
    model::Item plain;
    plain.url = "http://127.0.0.1:9/a.bin";
    EXPECT_EQ(services.torrent_magnet_link(plain), std::nullopt);
    services.shutdown();
}

}  // namespace
}  // namespace kzo::app
