/*
 * Starts the members of a BitTorrent swarm in a NetLab, namely trackers and scripted peers, and
 * makes the torrents they share. The functions that start a server build a command line, run it
 * through ServerProcess, inside a host's namespace where one is given or added, and return only
 * once it has shown that it is up. The caller then owns the process and must keep the object for
 * as long as the server is needed. Failures come back as text, with the server's log when it
 * started but did not become ready.
 */
#include "testing/torrent_lab.hpp"

#include <fstream>
#include <thread>

#include "platform/runtime/process.hpp"
#include "testing/ports.hpp"

namespace kzo::testing {

std::string host_of(const std::string& address) {
    return address.substr(0, address.find('/'));
}

// Polls the whole log every 50 ms, so text printed before the call counts too. It gives up early
// when the server has exited.
bool wait_for_output(ServerProcess& server, const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (server.log().find(text) != std::string::npos) return true;
        // The log is read once more, because the server may have printed the text and exited after
        // the look above.
        if (!server.running()) return server.log().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::expected<ServerProcess, std::string> start_tracker(NetLab& lab, const std::string& address,
                                                        const std::filesystem::path& folder,
                                                        const std::vector<std::string>& info_hashes) {
    auto ns = lab.add_host({address});
    if (!ns) return std::unexpected(ns.error());
    std::filesystem::create_directories(folder);
    {
        // The enclosing block closes the stream, so the list is complete on disk before the
        // tracker starts and reads it.
        std::ofstream list(folder / "allowed.txt");
        for (const auto& h : info_hashes) list << h << "\n";
    }
    ServerSpec spec;
    // The list's path is read after the chroot into the folder.
    spec.argv = NetLab::in_host(*ns, {"/usr/bin/opentracker", "-i", host_of(address), "-p", "6969", "-P",
                                      "6969", "-d", folder.string(), "-w", "/allowed.txt"});
    auto server = ServerProcess::start(spec);
    if (!server) return server;
    // opentracker prints nothing when it is up. A peer that announces before it listens is refused and
    // tries again only much later, so a swarm must not start before the tracker answers.
    const std::string host = host_of(address);
    // The tracker lives in another namespace, so it is asked on its host's address and not on this
    // side's loopback. One that answered but has exited since counts as failed too.
    if (!wait_for_port(6969, std::chrono::seconds(20), host.c_str()) || !server->running())
        return std::unexpected("opentracker did not answer on " + host + ":6969: " + server->log());
    return server;
}

std::expected<void, std::string> make_engine_torrent(const std::filesystem::path& source,
                                                     const std::filesystem::path& torrent,
                                                     TorrentVersion version,
                                                     const std::vector<std::string>& trackers) {
    platform::ProcessSpec spec;
    spec.program = "/usr/bin/python3";
    // Any version other than V1 and V2 is made as a hybrid.
    const char* kind = version == TorrentVersion::V1 ? "v1" : version == TorrentVersion::V2 ? "v2" : "hybrid";
    spec.args = {KZO_SOURCE_DIR "/testing/torrent_peer.py",
                 "--create",
                 kind,
                 "--source",
                 source.string(),
                 "--torrent",
                 torrent.string()};
    for (const auto& t : trackers) spec.args.insert(spec.args.end(), {"--tracker", t});
    spec.time_limit = std::chrono::seconds(60);
    auto ran = platform::run_process(spec);
    // Two different failures: python could not be run to an end, or the script ran and refused, in
    // which case its error output says why.
    if (!ran) return std::unexpected(ran.error().text);
    if (ran->exit_code != 0) return std::unexpected("the torrent was not made: " + ran->err);
    return {};
}

std::expected<ServerProcess, std::string> start_logging_tracker(const std::string& ns,
                                                                const std::string& host, std::uint16_t port) {
    std::vector<std::string> argv = {"/usr/bin/python3", KZO_SOURCE_DIR "/testing/http_log_server.py", host,
                                     std::to_string(port)};
    ServerSpec spec;
    // An empty namespace name runs the tracker where the caller itself runs; no host is added
    // here, unlike for the other servers.
    spec.argv = ns.empty() ? argv : NetLab::in_host(ns, argv);
    spec.stop_grace = std::chrono::milliseconds(500);
    auto server = ServerProcess::start(spec);
    if (!server) return server;
    // The script's own "ready" is the signal to go on; a script that exits before printing it ends
    // the wait early.
    if (!wait_for_output(*server, "ready"))
        return std::unexpected("the tracker did not start: " + server->log());
    return server;
}

std::expected<ServerProcess, std::string> start_peer(NetLab& lab, const PeerSpec& peer, bool wait_complete) {
    auto ns = lab.add_host({peer.address}, peer.hosts);
    if (!ns) return std::unexpected(ns.error());
    std::vector<std::string> argv = {
        "/usr/bin/python3", KZO_SOURCE_DIR "/testing/torrent_peer.py",
        "--listen",         host_of(peer.address) + ":" + std::to_string(peer.port),
        "--save",           peer.save.string()};
    // Torrent and magnet are independent: each is passed on only when it is not empty.
    if (!peer.torrent.empty()) argv.insert(argv.end(), {"--torrent", peer.torrent.string()});
    if (!peer.magnet.empty()) argv.insert(argv.end(), {"--magnet", peer.magnet});
    if (peer.dht) argv.insert(argv.end(), {"--dht", *peer.dht});
    for (const auto& c : peer.connect) argv.insert(argv.end(), {"--peer", c});
    argv.insert(argv.end(), {"--seconds", std::to_string(peer.run_for.count())});
    // For these three numbers 0 means that the option is left out, so a zero cannot be passed on
    // to the script.
    if (peer.upload_limit) argv.insert(argv.end(), {"--upload-limit", std::to_string(peer.upload_limit)});
    if (peer.drop_after) argv.insert(argv.end(), {"--drop-after", std::to_string(peer.drop_after)});
    if (peer.silent_after) argv.insert(argv.end(), {"--silent-after", std::to_string(peer.silent_after)});
    ServerSpec spec;
    spec.argv = NetLab::in_host(*ns, argv);
    spec.stop_grace = std::chrono::milliseconds(500);
    auto server = ServerProcess::start(spec);
    if (!server) return server;
    if (!wait_for_output(*server, "ready"))
        return std::unexpected("the peer did not start: " + server->log());
    // For a peer that already holds the data, which it must check first. The wait grows with the
    // run time but is never below 30 s: a run of 300 s gives 15 s, raised to 30, and one of 1200 s
    // gives 60 s.
    if (wait_complete &&
        !wait_for_output(*server, "complete",
                         std::max<std::chrono::milliseconds>(std::chrono::seconds(30), peer.run_for / 20)))
        return std::unexpected("the seed did not check its data: " + server->log());
    return server;
}

}  // namespace kzo::testing
