#!/usr/bin/env bash
# Peak memory of `kivodownloadmanager-cli get -c N` beside aria2c (as many connections) and curl (one), all
# fetching the same file from an nginx on loopback in one run; then where ours' peak lies, from
# /proc/PID/smaps sampled while it runs: the mappings grouped (heap and anonymous, each library's pages, the
# binary), the largest first.
#
#   bench/engine/memory.sh [--size MiB] [--connections 16] [--runs 3] [--cli PATH]
#
# Each tool's figure is its largest peak over the runs, as in run.sh.
#
# The data and the downloads sit in one temporary folder under build/ (BENCH_DIR overrides). Nothing leaves
# the machine.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cli="$repo/build/release/bin/kivodownloadmanager-cli"
size=1024
connections=16
runs=3
nginx="${NGINX:-/usr/sbin/nginx}"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --size) size="$2"; shift ;;
    --connections) connections="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --cli) cli="$2"; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "memory.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
die() { echo "memory.sh: $*" >&2; exit 1; }
[[ -x "$nginx" ]] || die "nginx is not installed ($nginx)"
[[ -x "$cli" ]] || die "$cli is missing (build the release tree)"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is not installed (Debian package time)"
command -v curl >/dev/null || die "curl is not installed"

base="${BENCH_DIR:-$repo/build}"
mkdir -p "$base"
work="$(mktemp -d "$base/bench-memory.XXXXXX")"
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && { kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/data" "$work/out" "$work/nginx/temp"
src="$work/data/data.bin"
head -c $((size * 1048576)) /dev/urandom >"$src"

for _try in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 2;
$( [[ $(id -u) -eq 0 ]] && echo "user root;" )
error_log "$work/nginx/error.log" notice;
pid "$work/nginx/nginx.pid";
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path "$work/nginx/temp/client_body";
    proxy_temp_path "$work/nginx/temp/proxy";
    fastcgi_temp_path "$work/nginx/temp/fastcgi";
    uwsgi_temp_path "$work/nginx/temp/uwsgi";
    scgi_temp_path "$work/nginx/temp/scgi";
    default_type application/octet-stream;
    server { listen 127.0.0.1:$port; location / { alias "$work/data/"; } }
}
CONF
  "$nginx" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" >/dev/null 2>&1 &
  nginx_pid=$!
  for _i in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break 2
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""
done
[[ -n "$nginx_pid" ]] || die "nginx did not start"
url="http://127.0.0.1:$port/data.bin"

# The largest peak RSS (KiB) of one command over the runs under /usr/bin/time, its output checked against the
# served file each time.
peak_of() {
  local out="$1" i peak=0 now; shift
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"/* "$work/kzo-data"; mkdir -p "$work/kzo-data"
    /usr/bin/time -f %M -o "$work/time.txt" "$@" >"$work/tool.log" 2>&1 || { sed -n 1,5p "$work/tool.log" >&2; return 1; }
    cmp -s "$src" "$out" || { echo "the file from $1 differs" >&2; return 1; }
    now="$(cat "$work/time.txt")"
    ((now > peak)) && peak=$now
  done
  echo "$peak"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

ours="$(KZO_DATA_DIR="$work/kzo-data" peak_of "$work/out/ours.bin" "$cli" get "$url" -o "$work/out/ours.bin" -c "$connections")"
aria=""
if command -v aria2c >/dev/null; then
  aria="$(peak_of "$work/out/aria2.bin" aria2c -q --allow-overwrite=true --auto-file-renaming=false \
            -x "$connections" -s "$connections" -d "$work/out" -o aria2.bin "$url")"
fi
curl_kib="$(peak_of "$work/out/curl.bin" curl -sS -o "$work/out/curl.bin" "$url")"

echo "peak RSS, $size MiB from loopback ($connections connections; curl one), the largest of $runs runs:"
printf '  %-8s %8s MiB\n' ours "$(mib "$ours")"
[[ -n "$aria" ]] && printf '  %-8s %8s MiB\n' aria2c "$(mib "$aria")"
printf '  %-8s %8s MiB\n' curl "$(mib "$curl_kib")"
awk -v o="$ours" -v a="${aria:-0}" -v c="$curl_kib" \
  'BEGIN { printf "  ratios: ours/aria2c %s, ours/curl %.2f\n", (a > 0 ? sprintf("%.2f", o / a) : "-"), o / c }'

# Ours again, its download program's smaps read every 20 ms; the sample with the most resident memory is kept.
rm -rf "$work/out"/* "$work/kzo-data"; mkdir -p "$work/kzo-data"
KZO_DATA_DIR="$work/kzo-data" "$cli" get "$url" -o "$work/out/ours.bin" -c "$connections" >/dev/null 2>&1 &
pid=$!
best=0
while kill -0 "$pid" 2>/dev/null; do
  # The download program the launcher starts does the download; the launcher itself only waits.
  child="$(cat "/proc/$pid/task/$pid/children" 2>/dev/null || true)"
  child="${child%% *}"
  if [[ -n "$child" ]] && cp "/proc/$child/smaps" "$work/smaps.now" 2>/dev/null; then
    total="$(awk '/^Rss:/ { s += $2 } END { print s + 0 }' "$work/smaps.now")"
    if ((total > best)); then best=$total; mv "$work/smaps.now" "$work/smaps.peak"; fi
  fi
  sleep 0.02
done
wait "$pid" || die "ours failed in the sampled run"
[[ -f "$work/smaps.peak" ]] || die "no smaps sample of ours"
echo
echo "ours at its sampled peak ($(mib "$best") MiB resident), by mapping (KiB: resident, of it anonymous, of it shared clean):"
awk '
  /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name); next }
  /^Rss:/ { rss[name] += $2 }
  /^Anonymous:/ { anon[name] += $2 }
  /^Shared_Clean:/ { shared[name] += $2 }
  END { for (n in rss) if (rss[n] > 0) printf "%8d %8d %8d  %s\n", rss[n], anon[n], shared[n], n }
' "$work/smaps.peak" | sort -rn | head -25
