// kivodownloadmanager: the mode choice. The command-line mode and the headless server run here; every other
// start is the window program, after the version and usage answers.
#include <malloc.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/pac_fetch.hpp"
#include "app/headless/headless_server.hpp"
#include "app/model/list_file.hpp"
#include "app/model/load_at_start.hpp"
#include "app/model/secrets.hpp"
#include "app/model/settings.hpp"
#include "app/window/crash/crash_window.hpp"
#include "app/window/main/start/launch_switches.hpp"
#include "app/window/main/start/run_window.hpp"
#include "cli/default_browser.hpp"
#include "cli/runner.hpp"
#include "cli/startup.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/active_language.hpp"
#include "i18n/log_sink.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "ipc/proxy_address.hpp"
#include "platform/keychain.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/program_stub.hpp"
#include "platform/text.hpp"
#include "torrent/session.hpp"

namespace {

using namespace kzo;

// The "settings" member of the list file, read on its own until the list file's reader is part of start-up.
// The command line reads only the settings: from the list file, else its backups.
std::optional<model::Settings> load_settings() {
    return model::load_settings_at_start(model::list_file_path());
}

std::optional<cli::ProxyChoice> proxy_from_settings(const model::Settings& s) {
    using cli::ProxyChoice;
    switch (model::effective_proxy_mode(s)) {
        case model::ProxyMode::System:
            return ProxyChoice{ProxyChoice::Form::System, {}, {}};
        case model::ProxyMode::Script:
            return std::nullopt;  // the connection layer runs the script
        case model::ProxyMode::Manual: {
            const char* scheme = "http";
            switch (s.proxy_kind) {
                case model::ProxyKind::Http:
                    scheme = "http";
                    break;
                case model::ProxyKind::Https:
                    scheme = "https";
                    break;
                case model::ProxyKind::Socks5:
                    scheme = s.proxy_remote_dns ? "socks5h" : "socks5";
                    break;
                case model::ProxyKind::Socks4:
                    scheme = "socks4";
                    break;
            }
            ProxyChoice c{ProxyChoice::Form::Address, std::string(scheme) + "://" + s.proxy_host, {}};
            if (!s.proxy_port.empty()) c.address += ":" + s.proxy_port;
            if (!s.proxy_user.empty()) c.login = cli::ProxyLogin{s.proxy_user, s.proxy_pass};
            return c;
        }
        case model::ProxyMode::None:
        case model::ProxyMode::Other:
            break;
    }
    return ProxyChoice{ProxyChoice::Form::None, {}, {}};
}

cli::DnsChoice dns_from_settings(const model::Settings& s) {
    cli::DnsChoice d;
    switch (model::effective_dns_mode(s)) {
        case model::DnsMode::System:
            return d;
        case model::DnsMode::Plain:
            if (auto c = cli::parse_dns_arg(s.dns_servers); c) return *c;
            return d;
        case model::DnsMode::Tls:
            d.way = cli::DnsChoice::Way::Tls;
            break;
        case model::DnsMode::Https:
            d.way = cli::DnsChoice::Way::Https;
            break;
    }
    if (d.way == cli::DnsChoice::Way::Https && !s.dns_doh_url.empty()) {
        d.https_address = s.dns_doh_url;
        d.label = s.dns_doh_url;
    } else {
        d.provider = s.dns_provider;
        d.label = s.dns_provider;
    }
    return d;
}

// The torrent commands' session: the Torrent settings, the SOCKS5 proxy when they say to use it, and the
// public tracker list kept in the data folder's "torrents" folder.
cli::CliTorrentSettings torrent_settings(const model::Settings& s) {
    cli::CliTorrentSettings t;
    t.incoming = s.torrent_incoming;
    t.upnp = s.torrent_upnp;
    t.utp = s.torrent_utp;
    t.dht = s.torrent_dht;
    t.lsd = s.torrent_lsd;
    t.use_proxy = s.torrent_proxy;
    if (model::effective_proxy_mode(s) == model::ProxyMode::Manual &&
        s.proxy_kind == model::ProxyKind::Socks5 && !s.proxy_host.empty()) {
        std::string login;
        if (!s.proxy_user.empty()) {
            login = ipc::percent_encode(s.proxy_user);
            if (!s.proxy_pass.empty()) login += ":" + ipc::percent_encode(s.proxy_pass);
            login += "@";
        }
        t.socks5 = std::string(s.proxy_remote_dns ? "socks5h://" : "socks5://") + login + s.proxy_host +
                   (s.proxy_port.empty() ? "" : ":" + s.proxy_port);
    }
    for (auto node : torrent::kDefaultDhtBootstrapNodes) t.dht_bootstrap_nodes.emplace_back(node);
    const auto data = ipc::data_folder();
    const std::string_view address = platform::trim_unicode_space(s.torrent_public_trackers_url);
    if (s.torrent_public_trackers && data && !address.empty()) {
        t.public_list = std::string(address);
        t.public_cache = *data / "torrents";
    }
    return t;
}

cli::CliContext context_from_settings(const model::Settings& s) {
    cli::CliContext c;
    c.adapter = std::string(platform::trim_unicode_space(s.net_adapter));
    c.proxy = proxy_from_settings(s);
    c.dns = dns_from_settings(s);
    for (const auto& rule : s.site_rules)
        c.site_rules.push_back({rule.site, rule.proxy, rule.proxy_user, rule.proxy_pass});
    c.connection_exceptions = s.conn_exceptions;
    c.account_lookup = cli::settings_account_lookup();
    c.torrent = torrent_settings(s);
    return c;
}

int run_command_line_mode(std::vector<std::string> arguments, std::optional<std::uint32_t> launcher_pid,
                          const cli::BrowserLookupSignal& browser_lookup) {
    // The process shares the launcher's console; when the launcher goes, so does the command.
    if (launcher_pid) cli::watch_launcher(*launcher_pid);
    std::optional<model::Settings> settings = load_settings();
    const model::Settings& chosen = settings ? *settings : model::default_settings();
    // The connection choices below read the desktop's proxy: that reading overlaps the rest of the start.
    engine::prefetch_system_proxy(chosen);
    // The downloads made here should go out as the user's browser would send them; other commands never
    // wait for the look-up.
    if (cli::waits_for_default_browser(arguments)) browser_lookup.wait(platform::default_clock());
    // The command line speaks the language chosen in the settings, else the system's.
    i18n::apply_language_choice(chosen.language ? std::optional<std::string_view>(*chosen.language)
                                                : std::nullopt);
    // The downloads of `get` and `resume` start from the settings' connection choices.
    engine::set_current_network_options(engine::network_options(chosen));
    // A proxy script is fetched once, through the adapter just published, and the choices then read it.
    if (cli::reaches_the_network(arguments)) {
        if (auto failed = app::fetch_start_pac(chosen, platform::default_clock()))
            std::cerr << *failed << '\n' << std::flush;
        else
            engine::set_current_network_options(engine::network_options(chosen));
    }
    cli::CliContext context = context_from_settings(chosen);
    cli::CommandIo io{std::cout, std::cerr, std::cin, std::nullopt};
    return cli::run_cli(arguments, context, io);
}

}  // namespace

int main(int argc, char** argv) {
    // The crash monitor child started beside the program: nothing else of the program runs in it.
    if (argc > 1 && std::string_view(argv[1]) == "--crash-monitor")
        return kzo::ui::crash_monitor_with_window(std::vector<std::string>(argv + 2, argv + argc));
    // A download's pieces are allocated on one thread and freed on another; a few shared arenas keep the
    // memory they pass through reused instead of spread over one arena per thread.
    mallopt(M_ARENA_MAX, 2);
    // The console carries only the command's own output; log lines have no place there (the headless server
    // sends them to its log file).
    kzo::log::set_sink([](kzo::log::Level, std::string_view, std::string_view) {});
    // The translation library's start-up notes belong in the program log too.
    kzo::i18n::send_notes_to_log();
    // Every mode looks the default browser up; only the command line waits for it.
    const kzo::cli::BrowserLookupSignal browser_lookup = kzo::cli::start_default_browser_thread();
    if (argc > 1) {
        if (auto sw = kzo::cli::parse_cli_switch(argv[1]))
            return run_command_line_mode(std::vector<std::string>(argv + 2, argv + argc), sw->launcher_pid,
                                         browser_lookup);
    }
    // Only as the first argument: the sign-ins kept in the desktop's credential store go, the list file
    // stays as it is.
    if (argc > 1 && std::string_view(argv[1]) == "--forget-sign-ins") {
        std::optional<kzo::model::Settings> settings = load_settings();
        kzo::i18n::apply_language_choice(settings && settings->language
                                             ? std::optional<std::string_view>(*settings->language)
                                             : std::nullopt);
        return kzo::model::forget_sign_ins(*kzo::platform::default_keychain(), kzo::model::kKeychainService,
                                           std::cout, std::cerr);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& a : arguments)
        if (a == "--headless") return kzo::headless::run_headless(arguments);
    // Started by the browser's host where no display can show a window: the download runs without one, on
    // the same data folder.
    const bool no_display = !kzo::platform::env_var("DISPLAY") && !kzo::platform::env_var("WAYLAND_DISPLAY");
    for (const std::string& a : arguments)
        if (a == "/fromhost" && no_display) return kzo::headless::run_headless_for_host(arguments);
    const bool asks_version_or_usage =
        arguments.size() == 1 &&
        (arguments[0] == "--version" || arguments[0] == "-V" || arguments[0] == "--help");
    if (asks_version_or_usage || kzo::ui::unknown_long_option(arguments)) {
        kzo::i18n::apply_language_choice(std::nullopt);
        std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                    {{"program", "kivodownloadmanager"}});
        return kzo::platform::answer_version_or_usage("kivodownloadmanager", usage.c_str(), argc, argv);
    }
    const int status = kzo::ui::run_window(arguments);
    if (status == kzo::ui::kNoWindowForHost) return kzo::headless::run_headless_for_host(arguments);
    return status;
}
