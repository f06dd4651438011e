#include "app/console/command_line_mode.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/intake/video/video_settings.hpp"
#include "app/core/view/torrents.hpp"
#include "cli/dispatch.hpp"
#include "engine/task/network_options.hpp"
#include "ipc/data_folder.hpp"
#include "model/settings.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"
#include "tools/relay/helper_relay.hpp"
#include "torrent/session.hpp"

namespace kzo::console {

namespace {

using namespace kzo;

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
            login = platform::percent_encoded(s.proxy_user);
            if (!s.proxy_pass.empty()) login += ":" + platform::percent_encoded(s.proxy_pass);
            login += "@";
        }
        const bool port_typed = s.proxy_port.empty() || engine::ends_with_port(s.proxy_host);
        t.socks5 = std::string(s.proxy_remote_dns ? "socks5h://" : "socks5://") + login + s.proxy_host +
                   (port_typed ? "" : ":" + s.proxy_port);
    }
    for (auto node : torrent::kDefaultDhtBootstrapNodes) t.dht_bootstrap_nodes.emplace_back(node);
    const auto data = ipc::data_folder();
    // A blank address is the built-in list, as the torrent settings window shows and stores it.
    const std::string_view address = platform::trim_unicode_space(s.torrent_public_trackers_url);
    if (s.torrent_public_trackers && data) {
        t.public_list = std::string(address.empty() ? app::kBuiltInPublicListAddress : address);
        t.public_cache = *data / "torrents";
    }
    return t;
}

}  // namespace

cli::CliContext context_from_settings(const model::Settings& s) {
    cli::CliContext c = download_context(s);
    c.torrent = torrent_settings(s);
    // The helper runs go by the video settings as the core's do.
    c.video = app::video_settings_of(s);
    return c;
}

namespace {

// The helper runs' relay lives for the command: made with its context, stopped once it has joined its runs.
cli::CliContext console_context(const model::Settings& s) {
    cli::CliContext c = context_from_settings(s);
    c.relay = std::make_shared<tools::HelperRelay>();
    return c;
}

void stop_relay(cli::CliContext& c) {
    if (c.relay) c.relay->stop();
}

}  // namespace

int run_command_line_mode(std::vector<std::string> arguments, std::optional<std::uint32_t> launcher_pid,
                          const cli::BrowserLookupSignal* browser_lookup) {
    return run_command_start({cli::run_cli_command, console_context, stop_relay}, std::move(arguments),
                             launcher_pid, browser_lookup);
}

}  // namespace kzo::console
