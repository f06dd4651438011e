#!/usr/bin/env bash
# Download speed and cost of `kivodownloadmanager-cli get` against curl, curl over many ranges at once, aria2c and a
# plain copy of the file, all from an nginx on loopback: once at full speed and once with every connection held to
# 8 MiB/s.
#
#   bench/engine/run.sh [--sizes "256 1024"] [--runs 3] [--cli PATH] [--connections 16]
#   bench/engine/run.sh --check     # only starts the server, fetches a file with curl, stops it
#   BENCH_CASES=fast bench/engine/run.sh   # only the unlimited case (or BENCH_CASES=slow)
#
# The data and the downloads sit in one temporary folder under build/ (BENCH_DIR overrides), so that every
# tool writes to the same disk the data is read from. Nothing leaves the machine.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cli="$repo/build/release/bin/kivodownloadmanager-cli"
sizes="256 1024"
runs=3
connections=16
rate_mib=8
check=0
nginx="${NGINX:-/usr/sbin/nginx}"

usage() { sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --check) check=1 ;;
    --sizes) sizes="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --cli) cli="$2"; shift ;;
    --connections) connections="$2"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

die() { echo "run.sh: $*" >&2; exit 1; }
have() { command -v "$1" >/dev/null 2>&1; }

[[ -x "$nginx" ]] || die "nginx is not installed ($nginx; scripts/deps installs nginx-light)"
have curl || die "curl is not installed"

base="${BENCH_DIR:-$repo/build}"
mkdir -p "$base"
work="$(mktemp -d "$base/bench-engine.XXXXXX")"
nginx_pid=""

stop_nginx() {
  if [[ -n "$nginx_pid" ]]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# /fast/ and /slow/ serve the same folder; /slow/ holds each connection to the rate, as a busy server would.
write_nginx_conf() {
  local port="$1"
  mkdir -p "$work/nginx/temp"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes 2;
$( [[ $(id -u) -eq 0 ]] && echo "user root;" )
error_log "$work/nginx/error.log" notice;
pid "$work/nginx/nginx.pid";
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path "$work/nginx/temp/client_body";
    proxy_temp_path "$work/nginx/temp/proxy";
    fastcgi_temp_path "$work/nginx/temp/fastcgi";
    uwsgi_temp_path "$work/nginx/temp/uwsgi";
    scgi_temp_path "$work/nginx/temp/scgi";
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        location /fast/ { alias "$work/data/"; }
        location /slow/ { alias "$work/data/"; limit_rate ${rate_mib}m; }
    }
}
CONF
}

port=""
start_nginx() {
  local _try
  for _try in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    write_nginx_conf "$port"
    "$nginx" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
      >>"$work/nginx/stdout.log" 2>&1 &
    nginx_pid=$!
    local _i
    for _i in $(seq 1 100); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.05
    done
    stop_nginx  # the port was taken, or nginx did not come up: another port
  done
  cat "$work/nginx/error.log" "$work/nginx/stdout.log" >&2 2>/dev/null || true
  die "nginx did not start"
}

mkdir -p "$work/data" "$work/out"

if [[ $check -eq 1 ]]; then
  head -c $((4 * 1048576)) /dev/urandom >"$work/data/check.bin"
  start_nginx
  for where in ${BENCH_CASES:-fast slow}; do
    curl -sS -o "$work/out/check-$where.bin" "http://127.0.0.1:$port/$where/check.bin"
    cmp -s "$work/data/check.bin" "$work/out/check-$where.bin" || die "/$where/check.bin came back different"
  done
  part="$(curl -sS -r 1000-1099 "http://127.0.0.1:$port/fast/check.bin" | wc -c)"
  [[ "$part" -eq 100 ]] || die "a range of 100 bytes came back as $part bytes"
  stop_nginx
  if curl -s -o /dev/null "http://127.0.0.1:$port/"; then die "nginx still answers after the stop"; fi
  echo "check: nginx on 127.0.0.1:$port served check.bin (4 MiB) at full and limited rate, a range, and stopped"
  exit 0
fi

[[ -x /usr/bin/time ]] || die "/usr/bin/time is not installed (Debian package time)"
tools=(ours curl)
if [[ ! -x "$cli" ]]; then
  echo "note: $cli is missing (scripts/build release builds it); ours is skipped"
  tools=(curl)
fi
tools+=(ranges)
# aria2c with as many connections as ours, when installed (Debian package aria2).
if have aria2c; then tools+=(aria2); else echo "note: aria2c is not installed; it is skipped"; fi
have hyperfine || echo "note: hyperfine is not installed; times come from one /usr/bin/time run each"

# The command line of one tool for one case, as a single shell text (hyperfine runs it through a shell).
command_for() {
  local tool="$1" url="$2" src="$3"
  case "$tool" in
    ours) printf 'KZO_DATA_DIR=%q %q get %q -o %q -c %q' "$work/kzo-data" "$cli" "$url" "$work/out/ours.bin" \
            "$connections" ;;
    curl) printf 'curl -sS -o %q %q' "$work/out/curl.bin" "$url" ;;
    ranges) printf '%q %q %q %q %q' "$repo/bench/engine/curl_ranges.sh" "$url" "$work/out/ranges.bin" "$connections" \
              "$(stat -c %s "$src")" ;;
    aria2) printf 'aria2c -q --allow-overwrite=true --auto-file-renaming=false -x %q -s %q -d %q -o aria2.bin %q' \
             "$connections" "$connections" "$work/out" "$url" ;;
    dd) printf 'dd if=%q of=%q bs=4M status=none' "$src" "$work/out/dd.bin" ;;
  esac
}

# Before every run: no output left, and nothing an earlier run (or the making of the data) wrote still
# waiting to reach the disk, so that no tool pays for another's write-back.
prepare_run() {
  rm -rf "$work/out"/* "$work/kzo-data"
  mkdir -p "$work/kzo-data"
  sync
}

# Runs the command `runs` times under /usr/bin/time -v; sets elapsed and cpu (user + system seconds) to their
# medians and rss (KiB) to the largest peak.
measure() {
  local text="$1" log="$work/time.log" i
  local -a elapsed_all=() cpu_all=()
  rss=0
  for ((i = 0; i < runs; i++)); do
    prepare_run
    if ! /usr/bin/time -v -o "$log" bash -c "$text" >"$work/tool.log" 2>&1; then
      sed -n '1,5p' "$work/tool.log" >&2
      return 1
    fi
    elapsed_all+=("$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
                       for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")")
    cpu_all+=("$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$log")")
    local peak
    peak="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")"
    ((peak > rss)) && rss="$peak"
  done
  elapsed="$(median "${elapsed_all[@]}")"
  cpu="$(median "${cpu_all[@]}")"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

for size in $sizes; do
  src="$work/data/data-${size}M.bin"
  echo "making ${size} MiB of random data"
  head -c $((size * 1048576)) /dev/urandom >"$src"
done
start_nginx
echo "nginx on 127.0.0.1:$port; $connections connections; the slow case holds each connection to $rate_mib MiB/s"

for size in $sizes; do
  src="$work/data/data-${size}M.bin"
  bytes=$((size * 1048576))
  gib="$(awk -v b="$bytes" 'BEGIN { print b / 1073741824 }')"
  for where in ${BENCH_CASES:-fast slow}; do
    url="http://127.0.0.1:$port/$where/data-${size}M.bin"
    case_tools=("${tools[@]}")
    [[ $where == fast ]] && case_tools+=(dd)
    echo
    echo "== ${size} MiB, $where =="
    printf '%-8s %10s %10s %12s %12s\n' tool seconds MiB/s "CPU s/GiB" "peak RSS MiB"
    declare -A mean=() cpu_of=() rss_of=()
    ok_tools=()
    for tool in "${case_tools[@]}"; do
      text="$(command_for "$tool" "$url" "$src")"
      if ! measure "$text"; then
        echo "$tool: failed ($text)"
        continue
      fi
      out="$work/out/$tool.bin"
      if ! cmp -s "$src" "$out"; then
        echo "$tool: the file it wrote differs from the served one; left out"
        continue
      fi
      ok_tools+=("$tool")
      mean[$tool]="$elapsed"
      cpu_of[$tool]="$cpu"
      rss_of[$tool]="$rss"
    done
    if have hyperfine && [[ ${#ok_tools[@]} -gt 0 ]]; then
      args=()
      for tool in "${ok_tools[@]}"; do args+=(-n "$tool" "$(command_for "$tool" "$url" "$src")"); done
      hyperfine --runs "$runs" --style basic --export-csv "$work/times.csv" \
        --prepare "$(printf 'rm -rf %q/* %q; mkdir -p %q; sync' "$work/out" "$work/kzo-data" "$work/kzo-data")" \
        "${args[@]}" >"$work/hyperfine.log"
      while IFS=, read -r name m _; do
        [[ $name == command ]] && continue
        mean[$name]="$m"
      done <"$work/times.csv"
    fi
    for tool in "${ok_tools[@]}"; do
      printf '%-8s %10.2f %10.1f %12.2f %12.1f\n' "$tool" "${mean[$tool]}" \
        "$(awk -v b="$bytes" -v t="${mean[$tool]}" 'BEGIN { print (t > 0) ? b / 1048576 / t : 0 }')" \
        "$(awk -v c="${cpu_of[$tool]}" -v g="$gib" 'BEGIN { print c / g }')" \
        "$(awk -v r="${rss_of[$tool]}" 'BEGIN { print r / 1024 }')"
    done
    if [[ -n "${mean[ours]:-}" ]]; then
      if [[ $where == slow ]]; then
        ideal="$(awk -v b="$bytes" -v n="$connections" -v r="$rate_mib" 'BEGIN { print b / (n * r * 1048576) }')"
        echo "ideal $(printf '%.2f' "$ideal") s (size / ($connections x $rate_mib MiB/s)); ours/ideal $(ratio "${mean[ours]}" "$ideal")"
      fi
      line="ratios:"
      for other in ranges curl aria2 dd; do
        [[ -n "${mean[$other]:-}" ]] && line+=" ours/$other $(ratio "${mean[ours]}" "${mean[$other]}")"
      done
      echo "$line"
      [[ -n "${cpu_of[curl]:-}" ]] &&
        echo "CPU per GiB: ours $(ratio "${cpu_of[ours]}" "$gib") s, curl $(ratio "${cpu_of[curl]}" "$gib") s; peak RSS ours $(ratio "${rss_of[ours]}" 1024) MiB"
      [[ -n "${rss_of[aria2]:-}" ]] &&
        echo "peak RSS: ours/aria2c $(ratio "${rss_of[ours]}" "${rss_of[aria2]}"), ours/curl $(ratio "${rss_of[ours]}" "${rss_of[curl]:-0}")"
    fi
    unset mean cpu_of rss_of
  done
done
