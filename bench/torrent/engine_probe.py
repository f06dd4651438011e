#!/usr/bin/python3
# The engine's Python binding as the torrent benches' yardstick, in the bench's own namespace:
#   recheck --torrent T --save S        adds T over finished data, then times force_recheck: "recheck SECONDS"
#   paused --folder F --save S          adds every .torrent of F paused: "grown KIB COUNT", then idles
#                                       --seconds long: "idle FRACTION" (of one core)
import argparse
import os
import time

import libtorrent as lt

parser = argparse.ArgumentParser()
parser.add_argument("mode", choices=["recheck", "paused"])
parser.add_argument("--torrent")
parser.add_argument("--folder")
parser.add_argument("--save", required=True)
parser.add_argument("--seconds", type=float, default=10)
args = parser.parse_args()


def rss_anon_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


session = lt.session({
    "listen_interfaces": "127.0.0.1:0",
    "enable_lsd": False,
    "enable_upnp": False,
    "enable_natpmp": False,
    "enable_dht": False,
    "alert_mask": lt.alert.category_t.status_notification | lt.alert.category_t.error_notification,
})


def wait_checked(handle):
    while True:
        session.wait_for_alert(1000)
        for alert in session.pop_alerts():
            if isinstance(alert, lt.torrent_checked_alert) and alert.handle == handle:
                return
            if isinstance(alert, lt.torrent_error_alert):
                raise SystemExit("error " + alert.message())


def add(path, paused):
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(path)
    params.save_path = args.save
    params.flags &= ~lt.torrent_flags.auto_managed
    if paused:
        params.flags |= lt.torrent_flags.paused
    else:
        params.flags &= ~lt.torrent_flags.paused
    return session.add_torrent(params)


if args.mode == "recheck":
    handle = add(args.torrent, False)
    wait_checked(handle)
    for name in os.listdir(args.save):
        fd = os.open(os.path.join(args.save, name), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
    start = time.monotonic()
    handle.force_recheck()
    wait_checked(handle)
    print("recheck", time.monotonic() - start, "seeding" if handle.status().is_seeding else "incomplete",
          flush=True)
else:
    time.sleep(1)
    before = rss_anon_kib()
    names = sorted(n for n in os.listdir(args.folder) if n.endswith(".torrent"))
    for name in names:
        add(os.path.join(args.folder, name), True)
    time.sleep(3)
    print("grown", rss_anon_kib() - before, len(session.get_torrents()), flush=True)
    cpu = time.process_time()
    time.sleep(args.seconds)
    print("idle", (time.process_time() - cpu) / args.seconds, flush=True)
