#!/usr/bin/env bash
# vantrel-cli against the imitation marketplace:
#   cli-keyword-200       one keyword with 200 promoted records, beside one curl process that
#                         fetches the same 201 addresses (the search and the 200 goods pages);
#   cli-keyword-50-big    the same with 50 promoted records, goods pages of 150 KB and a search
#                         answer of 300 KB;
#   cli-keyword-1000-rss  peak memory of a keyword with 1000 promoted records;
#   cli-batch-20          a batch of 20 keywords, and the share of its fixed pauses.
# Needs VANTREL_BUILD_DIR (a Release build holding vantrel-cli and vantrel-market-sim).
set -euo pipefail

build=${VANTREL_BUILD_DIR:?set VANTREL_BUILD_DIR to the Release build folder}
cli="$build/src/cli/vantrel-cli"
simulator="$build/tools/market-sim/vantrel-market-sim"
for program in "$cli" "$simulator"; do
  if [[ ! -x "$program" ]]; then
    echo "cli_bench: $program is missing; build vantrel-cli and vantrel-market-sim" >&2
    exit 1
  fi
done
command -v curl >/dev/null || { echo "cli_bench: curl is missing" >&2; exit 1; }

work=$(mktemp -d)
# The runs are recorded as usual (that is part of their cost), into a history of their own.
export XDG_DATA_HOME="$work/data"
sim_pid=""
stop_sim() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap 'stop_sim; rm -rf "$work"' EXIT

# Starts the imitation on a free port (it prints its address first) and points every host at it.
start_sim() {
  stop_sim
  local fifo="$work/sim-address"
  rm -f "$fifo"
  mkfifo "$fifo"
  "$simulator" --port 0 --latency-ms 2 "$@" >"$fifo" &
  sim_pid=$!
  local address=""
  if ! read -r -t 30 address <"$fifo" || [[ -z "$address" ]]; then
    echo "cli_bench: the imitation marketplace did not start" >&2
    exit 1
  fi
  export VANTREL_SEARCH_HOST="$address" VANTREL_OPERATION_HOST="$address"
  export VANTREL_MOBILE_HOST="$address" VANTREL_MAKER_HOST="$address"
  sim_address="$address"
}

now_ns() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Peak resident memory of a command in KiB: GNU time when present, else a small wait4 wrapper.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
    tail -n 1 "$work/peak"
    return
  fi
  if [[ ! -x "$work/peak-rss" ]]; then
    cat >"$work/peak-rss.c" <<'CODE'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    pid_t child = fork();
    if (child == 0) { execv(argv[1], argv + 1); _exit(127); }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) return 1;
    fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
CODE
    cc -O2 -o "$work/peak-rss" "$work/peak-rss.c"
  fi
  "$work/peak-rss" "$@" 2>"$work/peak" >/dev/null
  tail -n 1 "$work/peak"
}

runs=9
keyword=bench

# One keyword against curl fetching the same addresses (the search and every goods page):
#   versus_curl NAME PROMOTED TARGET [imitation options...]
versus_curl() {
  local name=$1 promoted=$2 target=$3
  shift 3
  start_sim --promoted "$promoted" "$@"
  "$cli" search "$keyword" --format tsv >"$work/rows.tsv"
  local rows=$(($(wc -l <"$work/rows.tsv") - 1))
  if [[ "$rows" -ne "$promoted" ]]; then
    echo "cli_bench: $name: expected $promoted rows, got $rows" >&2
    exit 1
  fi
  {
    echo "url = \"http://$sim_address/search?q=$keyword&page=1&size=1000&sort=default\""
    echo 'output = "/dev/null"'
    tail -n +2 "$work/rows.tsv" | cut -f3 | while read -r id; do
      echo "url = \"http://$sim_address/goods2.html?goods_id=$id\""
      echo 'output = "/dev/null"'
    done
  } >"$work/curl.cfg"

  : >"$work/cli.times"
  : >"$work/curl.times"
  for _ in $(seq "$runs"); do
    local start
    start=$(now_ns)
    "$cli" search "$keyword" --format tsv >/dev/null
    echo $(($(now_ns) - start)) >>"$work/cli.times"
    start=$(now_ns)
    curl -s -o /dev/null -K "$work/curl.cfg"
    echo $(($(now_ns) - start)) >>"$work/curl.times"
  done
  local cli_ns curl_ns
  cli_ns=$(median <"$work/cli.times")
  curl_ns=$(median <"$work/curl.times")
  awk -v a="$cli_ns" -v b="$curl_ns" -v n="$name" -v t="$target" 'BEGIN {
    printf "%s: vantrel-cli %.3f s, curl %.3f s (median of '"$runs"')\n", n, a / 1e9, b / 1e9
    printf "RESULT %s ratio=%.3f target=%s\n", n, a / b, t
  }'
}

# 200 promoted records on small pages; then 50 on pages of real size (goods pages of 150 KB, a
# search answer of 300 KB), where reading the answers shows beside the waiting.
versus_curl cli-keyword-200 200 1.10
versus_curl cli-keyword-50-big 50 1.15 --search-bytes 307200 --goods-page-bytes 153600

# --- peak memory with 1000 promoted records ----------------------------------------------------
start_sim --promoted 1000
kib=$(peak_kib "$cli" search "$keyword" --format tsv)
awk -v k="$kib" 'BEGIN { printf "RESULT cli-keyword-1000-rss value=%.1f unit=MiB target=60\n", k / 1024 }'

# --- a batch of 20 keywords, 20 promoted records each ------------------------------------------
start_sim --promoted 20
for i in $(seq -w 1 20); do echo "keyword$i"; done >"$work/keywords.txt"
start=$(now_ns)
"$cli" batch "$work/keywords.txt" --format tsv >"$work/batch.tsv"
batch_ns=$(($(now_ns) - start))
batch_rows=$(($(wc -l <"$work/batch.tsv") - 1))
stop_sim
awk -v t="$batch_ns" -v r="$batch_rows" 'BEGIN {
  pause = 20 * 2.0
  printf "cli-batch-20: %d rows (20 header rows, 400 goods rows) in %.2f s; %.1f s in the fixed pauses, %.2f s in requests and parsing\n", r, t / 1e9, pause, t / 1e9 - pause
  printf "RESULT cli-batch-20 value=%.2f unit=s\n", t / 1e9
  printf "RESULT cli-batch-20-pause-share value=%.1f unit=%%\n", 100 * pause / (t / 1e9)
}'
