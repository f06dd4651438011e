#!/usr/bin/env bash
# A many-connection baseline made of public tools: N curl processes each fetch one range of the file into
# a piece of its own, then the pieces are joined.
#
#   bench/engine/curl_ranges.sh URL OUT CONNECTIONS SIZE_BYTES
set -euo pipefail
url="$1" out="$2" n="$3" size="$4"
piece=$(( (size + n - 1) / n ))
pids=()
for ((i = 0; i < n; i++)); do
  first=$((i * piece))
  (( first >= size )) && break
  last=$((first + piece - 1))
  (( last >= size )) && last=$((size - 1))
  curl -sS -r "$first-$last" -o "$out.piece.$(printf '%04d' "$i")" "$url" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
cat "$out".piece.* >"$out"
rm -f "$out".piece.*
