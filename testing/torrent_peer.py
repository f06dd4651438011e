#!/usr/bin/python3
# A BitTorrent peer for the torrent tests, run inside a lab namespace: seeds or fetches one torrent, or only
# serves as a DHT node. Prints "ready" once listening, "complete" when its torrent has every piece, "dropped"
# when it let its peers go as --drop-after asks, "peer IP:PORT" for each connection another peer opened to
# it that reached its torrent (from the library's alerts, so even one that lasts an instant), "silent N" and
# "closed by the peer after S s" around the silence --silent-after asks for, and "uploaded N" when it is
# stopped. With --create it only
# writes a .torrent of a file or folder, of version 1, 2 or both (a hybrid, what the engine makes by
# default), and ends.
import argparse
import os
import signal
import sys
import time

import libtorrent as lt

parser = argparse.ArgumentParser()
parser.add_argument("--listen")  # "ip:port"
parser.add_argument("--create", choices=["v1", "v2", "hybrid"])
parser.add_argument("--source")
parser.add_argument("--tracker", action="append", default=[])
parser.add_argument("--torrent")
parser.add_argument("--magnet")
parser.add_argument("--save", default=".")
parser.add_argument("--dht", default=None)  # bootstrap "host:port,..."; "" for a first node
parser.add_argument("--peer", action="append", default=[])  # "ip:port" to connect to
parser.add_argument("--seconds", type=float, default=120)
parser.add_argument("--upload-limit", type=int, default=0)  # bytes per second, 0 unlimited
# Once it has sent this many bytes, drops every connection (once) and never calls a peer itself.
parser.add_argument("--drop-after", type=int, default=0)
# Once it has sent this many bytes, keeps every connection open but sends nothing more until the other end
# closes it: the process stops itself, so its kernel still holds and acknowledges its TCP connections, and a
# child resumes it once none of them is established any more.
parser.add_argument("--silent-after", type=int, default=0)
args = parser.parse_args()

if args.create:
    flags = {"v1": lt.create_torrent.v1_only, "v2": lt.create_torrent.v2_only, "hybrid": 0}[args.create]
    files = lt.file_storage()
    lt.add_files(files, args.source)
    maker = lt.create_torrent(files, 16384, flags=flags)
    for tier, url in enumerate(args.tracker):
        maker.add_tracker(url, tier)
    lt.set_piece_hashes(maker, os.path.dirname(os.path.abspath(args.source)))
    with open(args.torrent, "wb") as out:
        out.write(lt.bencode(maker.generate()))
    sys.exit(0)

settings = {
    "listen_interfaces": args.listen,
    "enable_lsd": False,
    "enable_upnp": False,
    "enable_natpmp": False,
    "enable_dht": args.dht is not None,
    "dht_bootstrap_nodes": args.dht or "",
    "dht_restrict_routing_ips": False,
    "dht_restrict_search_ips": False,
    "dht_prefer_verified_node_ids": False,
    "allow_multiple_connections_per_ip": True,
    "upload_rate_limit": args.upload_limit,
    "seeding_outgoing_connections": args.drop_after == 0 and args.silent_after == 0,
    # Connect and peer alerts tell of every connection as it opens and closes.
    "alert_mask": lt.alert.category_t.status_notification | lt.alert.category_t.error_notification
    | lt.alert.category_t.connect_notification | lt.alert.category_t.peer_notification,
}
session = lt.session(settings)
handle = None
if args.torrent or args.magnet:
    params = lt.add_torrent_params()
    if args.torrent:
        params.ti = lt.torrent_info(args.torrent)
    else:
        params = lt.parse_magnet_uri(args.magnet)
    params.save_path = args.save
    params.flags &= ~lt.torrent_flags.auto_managed
    params.flags &= ~lt.torrent_flags.paused
    handle = session.add_torrent(params)
    for peer in args.peer:
        host, port = peer.rsplit(":", 1)
        handle.connect_peer((host.strip("[]"), int(port)))



def say_uploaded_and_end(signum, frame):
    # What this peer sent in all, for tests that count refetched pieces.
    if handle is not None:
        print("uploaded", handle.status().total_payload_upload, flush=True)
    sys.exit(0)


signal.signal(signal.SIGTERM, say_uploaded_and_end)


def established(port):
    # The TCP connections on our listening port that are open both ways, from the kernel's tables.
    found = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as rows:
                next(rows)
                for row in rows:
                    fields = row.split()
                    if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "01":
                        found.add((fields[1], fields[2]))
        except OSError:
            pass
    return found


def go_silent(port, limit):
    # In a child: stops this peer with its connections open, and resumes it once the other end closed them.
    parent = os.getpid()
    if os.fork() != 0:
        return
    held = established(port)
    os.kill(parent, signal.SIGSTOP)
    print("silent", len(held), flush=True)
    start = time.time()
    while held & established(port) and time.time() - start < limit:
        time.sleep(0.05)
    if not held & established(port):
        print("closed by the peer after %.1f s" % (time.time() - start), flush=True)
    os.kill(parent, signal.SIGCONT)
    os._exit(0)


deadline = time.time() + 10
while not session.is_listening() and time.time() < deadline:
    time.sleep(0.05)
print("ready", session.listen_port(), flush=True)
announced_complete = False
dropped = False
silent = False
accepted = set()  # the far ends of the connections accepted that have not reached the torrent yet
own_host = args.listen.rsplit(":", 1)[0].strip("[]") if args.listen else ""
end = time.time() + args.seconds
rounds = 0
while time.time() < end:
    time.sleep(0.2)
    rounds += 1
    # The DHT may still be empty at the first announce: tell it again every two seconds.
    if handle is not None and args.dht is not None and rounds % 10 == 0:
        handle.force_dht_announce()
    for alert in session.pop_alerts():
        if isinstance(alert, (lt.tracker_error_alert, lt.torrent_error_alert)):
            print("alert", alert.message(), flush=True)
        # An accepted connection reaches the torrent once the other end's handshake named it; a call of
        # our own is told at its start and is never in `accepted`. The tracker hands this peer its own
        # address too: a call to itself is left out.
        elif isinstance(alert, lt.incoming_connection_alert):
            accepted.add(alert.endpoint)
        elif isinstance(alert, lt.peer_connect_alert) and alert.endpoint in accepted:
            accepted.discard(alert.endpoint)
            if alert.endpoint[0] != own_host:
                print("peer %s:%d" % alert.endpoint, flush=True)
        elif isinstance(alert, lt.peer_disconnected_alert):
            accepted.discard(alert.endpoint)
    if handle is not None and not announced_complete and handle.status().is_seeding:
        announced_complete = True
        print("complete", flush=True)
    if handle is not None and args.drop_after and not dropped:
        if handle.status().total_payload_upload >= args.drop_after:
            # A pause closes every connection at once; the peers must call again.
            dropped = True
            handle.pause()
            handle.resume()
            print("dropped", flush=True)
    if handle is not None and args.silent_after and not silent:
        if handle.status().total_payload_upload >= args.silent_after:
            silent = True
            go_silent(session.listen_port(), end - time.time())
    if handle is not None and args.peer and handle.status().num_peers == 0:
        for peer in args.peer:
            host, port = peer.rsplit(":", 1)
            handle.connect_peer((host.strip("[]"), int(port)))
sys.exit(0)
